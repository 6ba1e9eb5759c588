#include "ide/core/long_output_line.h"

#include <gtest/gtest.h>

#include <string>

namespace obrenta {
namespace {

TEST(LongOutputLine, ShownTextIsTheFirstPartWithAMarkThatCountsTheRest) {
  EXPECT_EQ(ShownTextOf("abcdefghij", 4),
            "abcd [... 6 more characters; Copy takes the whole line]");
  EXPECT_EQ(ShownTextOf("abcd", 4), "abcd");
  EXPECT_EQ(ShownTextOf("", 4), "");
}

// A range of the shown text, as a selection in the pane gives it, stands
// for that part of the whole line; reaching into the mark reaches the end.
TEST(LongOutputLine, ShownRangesStandForTheWholeText) {
  const std::string whole = "abcdefghij";  // shown as "abcd" and the mark
  const size_t markEnd = ShownTextOf(whole, 4).size();
  struct Case {
    size_t from, to;
    const char* expected;
  } cases[] = {
      {0, markEnd, "abcdefghij"},  // the whole shown line
      {1, 3, "bc"},                // within the shown part
      {0, 4, "abcd"},              // up to the mark, not into it
      {2, 5, "cdefghij"},          // into the mark
      {6, markEnd, "efghij"},      // within the mark: what it stands for
      {4, 4, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WholeTextOfShownRange(whole, 4, c.from, c.to), c.expected) << c.from << ".." << c.to;
  // A line shown whole is its own text.
  EXPECT_EQ(WholeTextOfShownRange("abc", 4, 1, 3), "bc");
}

}  // namespace
}  // namespace obrenta
