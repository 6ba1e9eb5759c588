#include "ide/core/output_feed.h"

#include <gtest/gtest.h>

#include "ide/core/long_output_line.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace obrenta {
namespace {

// The pane as the window keeps it: the lines of its text, changed by each
// slice as the window changes its text.
struct Pane {
  std::vector<std::string> lines;
  size_t slices = 0;
  size_t largestSlice = 0;

  void Apply(const OutputSlice& slice) {
    ++slices;
    largestSlice = std::max(largestSlice, slice.text.size());
    if (slice.addNotice) lines.insert(lines.begin(), COutputFeed::kDroppedLinesNotice);
    ASSERT_LE(slice.keptTopLines + slice.dropLines, lines.size());
    auto first = lines.begin() + static_cast<ptrdiff_t>(slice.keptTopLines);
    lines.erase(first, first + static_cast<ptrdiff_t>(slice.dropLines));
    if (slice.replaceLast) {
      ASSERT_GT(lines.size(), slice.keptTopLines) << "a replaced line that is not shown";
      lines.pop_back();
    }
    for (size_t at = 0; at < slice.text.size();) {
      size_t end = slice.text.find("\r\n", at);
      ASSERT_NE(end, std::string::npos) << "a line without its CR LF";
      lines.push_back(slice.text.substr(at, end - at));
      at = end + 2;
    }
  }
  // Shows what waits, slice by slice, passing the text's room back as the
  // window does.
  void Drain(COutputFeed& feed) {
    std::string room;
    for (;;) {
      OutputSlice slice = feed.TakeSlice(std::move(room));
      Apply(slice);
      room = std::move(slice.text);
      if (!slice.more) break;
    }
    EXPECT_FALSE(feed.HasQueued());
  }
};

std::vector<std::string> Numbered(int from, int to, size_t width = 0) {
  std::vector<std::string> lines;
  for (int i = from; i <= to; ++i) {
    std::string line = "line " + std::to_string(i);
    if (line.size() < width) line.append(width - line.size(), '.');
    lines.push_back(line);
  }
  return lines;
}

// A step "|" shows what waits; any other step is a line the tool printed.
TEST(OutputFeed, ReplacingLinesWhetherShownOrStillQueued) {
  struct Case {
    std::vector<const char*> steps;
    std::vector<std::string> shown;
  } cases[] = {
      {{"\rfirst  \t", "50%", "\r60%", "\r70%\r", "|"}, {"first", "70%"}},
      {{"\rfirst", "|", "50%", "|", "\r60%", "|", "\r70%", "|"}, {"first", "70%"}},
      {{"a", "|", "\rb", "c", "|"}, {"b", "c"}},
      {{"a", "|", "b", "\rc", "\rd", "|"}, {"a", "d"}},
      {{"x\ny", "\rz", "|"}, {"z"}},
      {{"|", "\r", "|"}, {""}},
  };
  for (const Case& c : cases) {
    COutputFeed feed;
    Pane pane;
    for (const char* step : c.steps) {
      if (std::string(step) == "|")
        pane.Drain(feed);
      else
        feed.Push(step);
    }
    EXPECT_EQ(pane.lines, c.shown) << c.steps.front() << " ...";
  }
}

// Shown and queued lines together stay within the bounds; the oldest go,
// and the notice says so once until the pane is cleared.
TEST(OutputFeed, KeepsTheNewestLinesWithinItsBoundsAndSaysSoOnce) {
  const COutputFeed::Limits limits{100, 5, 20};
  struct Case {
    const char* what;
    bool drainBetween;  // the window shows every line before the next comes
  } cases[] = {{"all queued while the window is busy", false},
               {"each shown before the next", true}};
  for (const Case& c : cases) {
    COutputFeed feed(limits);
    Pane pane;
    for (const std::string& line : Numbered(1, 12)) {
      feed.Push(line);
      if (c.drainBetween) pane.Drain(feed);
    }
    pane.Drain(feed);
    std::vector<std::string> expected{COutputFeed::kDroppedLinesNotice};
    for (const std::string& line : Numbered(8, 12)) expected.push_back(line);
    EXPECT_EQ(pane.lines, expected) << c.what;
    // More dropping says nothing more.
    for (const std::string& line : Numbered(13, 30)) feed.Push(line);
    pane.Drain(feed);
    expected = {COutputFeed::kDroppedLinesNotice};
    for (const std::string& line : Numbered(26, 30)) expected.push_back(line);
    EXPECT_EQ(pane.lines, expected) << c.what;
    // A cleared pane starts anew, the notice included.
    feed.Clear();
    pane.lines.clear();
    feed.Push("after");
    pane.Drain(feed);
    EXPECT_EQ(pane.lines, std::vector<std::string>{"after"}) << c.what;
  }
}

TEST(OutputFeed, ByteBoundDropsOldestLinesAndAReplacedLineGoesWithThem) {
  COutputFeed feed({30, 100, 1000});  // three lines of 8 bytes and their CR LF
  Pane pane;
  feed.Push("aaaaaaaa");
  pane.Drain(feed);
  // The shown line is to be replaced, but the bound drops it first.
  feed.Push("\rbbbbbbbb");
  feed.Push("cccccccc");
  feed.Push("dddddddd");
  feed.Push("eeeeeeee");
  pane.Drain(feed);
  EXPECT_EQ(pane.lines, (std::vector<std::string>{COutputFeed::kDroppedLinesNotice, "cccccccc",
                                                  "dddddddd", "eeeeeeee"}));
  // One line larger than the bound is still shown.
  feed.Push(std::string(50, 'x'));
  pane.Drain(feed);
  EXPECT_EQ(pane.lines.back(), std::string(50, 'x'));
  EXPECT_EQ(pane.lines.size(), 2u);
}

// A long line is shown cut and its whole text is found from the line the
// pane shows it on, with the notice above it and older lines going, also
// before the pane has dropped them; the byte bound counts the whole text.
TEST(OutputFeed, LongLinesAreShownCutAndKeptWholeForTheirPaneLine) {
  COutputFeed feed({300, 4, 1000, 8});
  Pane pane;
  const std::string longA(40, 'a'), longB = "\"b.c\":7:1: " + std::string(30, 'b');
  for (const std::string& line : {std::string("short"), longA, std::string("12345678"), longB})
    feed.Push(line);
  pane.Drain(feed);
  EXPECT_EQ(pane.lines, (std::vector<std::string>{"short", ShownTextOf(longA, 8), "12345678",
                                                  ShownTextOf(longB, 8)}));
  EXPECT_EQ(pane.lines[1], "aaaaaaaa [... 32 more characters; Copy takes the whole line]");
  std::vector<std::optional<std::string>> whole{std::nullopt, longA, std::nullopt, longB,
                                                std::nullopt};
  for (size_t line = 0; line < whole.size(); ++line) EXPECT_EQ(feed.WholeLine(line), whole[line]);

  // Two more lines: the two oldest go, though the pane still shows them.
  feed.Push("x");
  feed.Push("\r" + longA);  // replaces "x" before it is shown
  feed.Push("y");
  EXPECT_EQ(feed.WholeLine(1), std::nullopt);  // longA, to be dropped
  EXPECT_EQ(feed.WholeLine(3), longB);
  pane.Drain(feed);
  EXPECT_EQ(pane.lines,
            (std::vector<std::string>{COutputFeed::kDroppedLinesNotice, "12345678",
                                      ShownTextOf(longB, 8), ShownTextOf(longA, 8), "y"}));
  whole = {std::nullopt, std::nullopt, longB, longA, std::nullopt, std::nullopt};
  for (size_t line = 0; line < whole.size(); ++line) EXPECT_EQ(feed.WholeLine(line), whole[line]);

  // The byte bound counts the whole text, not the shorter part shown: two
  // lines of 100 characters fit in 250 bytes, four of what is shown would.
  COutputFeed bounded({250, 100, 1000, 8});
  Pane boundedPane;
  for (char c : {'a', 'b', 'c', 'd'}) bounded.Push(std::string(100, c));
  boundedPane.Drain(bounded);
  EXPECT_EQ(boundedPane.lines, (std::vector<std::string>{COutputFeed::kDroppedLinesNotice,
                                                         ShownTextOf(std::string(100, 'c'), 8),
                                                         ShownTextOf(std::string(100, 'd'), 8)}));
  EXPECT_EQ(bounded.WholeLine(2), std::string(100, 'd'));
}

// A tool that prints a lot: every slice is small, and what the pane ends
// with is the tail of the output, whatever the window managed in between.
TEST(OutputFeed, ManyLinesComeInSmallSlices) {
  COutputFeed feed({64 * 1024, 1000, 4096});
  Pane pane;
  std::vector<std::string> all = Numbered(1, 20000, 80);
  for (size_t i = 0; i < all.size(); ++i) {
    feed.Push(all[i]);
    if (i % 700 == 0) pane.Apply(feed.TakeSlice());  // the window is slower than the tool
  }
  pane.Drain(feed);
  EXPECT_LE(pane.largestSlice, 4096u + 82u);
  ASSERT_EQ(pane.lines.size(), 1u + 64 * 1024 / 82);
  EXPECT_EQ(pane.lines.front(), COutputFeed::kDroppedLinesNotice);
  EXPECT_TRUE(
      std::equal(pane.lines.begin() + 1, pane.lines.end(), all.end() - (pane.lines.size() - 1)));
}

// A reader thread pushes while the window takes slices: the window is woken
// when lines come to an empty queue, and nothing is lost or shown twice.
TEST(OutputFeed, ReaderThreadAndWindowThread) {
  COutputFeed feed({1u << 30, 1u << 20, 512});
  const int count = 100000;
  std::atomic<int> wakes = 0;
  std::thread reader([&] {
    for (int i = 0; i < count; ++i)
      if (feed.Push(std::to_string(i))) ++wakes;
  });
  Pane pane;
  while (pane.lines.size() < static_cast<size_t>(count)) pane.Apply(feed.TakeSlice());
  reader.join();
  pane.Drain(feed);
  ASSERT_EQ(pane.lines.size(), static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) ASSERT_EQ(pane.lines[static_cast<size_t>(i)], std::to_string(i));
  EXPECT_GE(wakes.load(), 1);
}

}  // namespace
}  // namespace obrenta
