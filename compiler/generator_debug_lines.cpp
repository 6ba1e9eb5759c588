// The debug-line table of a Generator: entries recorded with their code
// offsets, and the text of "output.kdbg" written from them.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "compiler/generator.h"
#include "compiler/generator_tables.h"
#include "platform/text.h"

namespace Keelo {

using generator_tables::InsertSorted;

// ---------------------------------------------------------------- debug lines

uint32_t Generator::LineFileIndexSlow(const wchar_t* file) {
  auto it = std::find(lineFiles_.begin(), lineFiles_.end(), file);
  lastLineFile_ = static_cast<uint32_t>(it - lineFiles_.begin());
  if (it == lineFiles_.end()) lineFiles_.push_back(file);
  return lastLineFile_;
}

void Generator::AddDebugLine(const LineEntry& entry, std::wstring_view tag) {
  AddDebugLine(entry, tag, {});
}

void Generator::AddDebugLine(const LineEntry& entry, std::wstring_view prefix,
                             std::wstring_view name) {
  const uint32_t tagLength = static_cast<uint32_t>(prefix.size() + name.size());
  LineRecord record{entry.address,
                    entry.line,
                    entry.column,
                    LineFileIndex(entry.file),
                    tagLength > 0 ? static_cast<uint32_t>(lineTags_.size()) : 0,
                    tagLength,
                    lineSeq_++};
  if (tagLength > 0) {
    lineTags_.append(prefix);
    lineTags_.append(name);
  }
  InsertSorted(lines_, record, [](const LineRecord& l) { return l.address; });
}

namespace {

// The two digits of each number below 100.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The number of decimal digits of a value.
int DecimalDigits(uint32_t value) {
  int n = 1;
  for (; value >= 10000; value /= 10000) n += 4;
  return n + (value >= 10) + (value >= 100) + (value >= 1000);
}

// Writes the decimal text of a value right-aligned in `width` characters, as
// printf's "%*d" writes it, and returns the end. A debug-line file holds
// three numbers for each of thousands of entries, so this is written out
// rather than formatted; the padding goes in blocks of eight spaces, so up
// to 8 bytes past the end returned may be written.
char* PutDecimal(char* out, int value, int width = 0) {
  static constexpr char kSpaces[] = "        ";
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  const int n = DecimalDigits(magnitude) + (value < 0 ? 1 : 0);
  for (int pad = width - n; pad > 0; pad -= 8) {
    std::memcpy(out, kSpaces, 8);
    out += pad < 8 ? pad : 8;
  }
  char* const end = out + n;
  char* p = end;
  while (magnitude >= 100) {
    const char* pair = kDigitPairs + 2 * (magnitude % 100);
    magnitude /= 100;
    *--p = pair[1];
    *--p = pair[0];
  }
  if (magnitude >= 10) {
    *--p = kDigitPairs[2 * magnitude + 1];
    *--p = kDigitPairs[2 * magnitude];
  } else {
    *--p = static_cast<char>('0' + magnitude);
  }
  if (value < 0) *--p = '-';
  return end;
}

// Collects text a few kilobytes at a time before it joins a string, so that
// thousands of short lines each cost a copy rather than a string append.
class BlockWriter {
 public:
  static constexpr size_t kBlock = 8192;

  // The text joins `out` at each Flush, the last one included.
  explicit BlockWriter(std::string& out) : out_(out) {}
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // Where the next `n` bytes (at most kBlock) may be written; Commit takes
  // them up to the end they reached.
  char* Room(size_t n) {
    if (used_ + n > kBlock) Flush();
    return block_ + used_;
  }
  void Commit(const char* end) { used_ = static_cast<size_t>(end - block_); }
  void Put(std::string_view text) {
    if (text.size() > kBlock) {
      Flush();
      out_.append(text);
      return;
    }
    char* at = Room(text.size());
    std::memcpy(at, text.data(), text.size());
    Commit(at + text.size());
  }
  void Flush() {
    out_.append(block_, used_);
    used_ = 0;
  }

 private:
  std::string& out_;
  size_t used_ = 0;
  char block_[kBlock];
};

}  // namespace

std::vector<uint32_t> Generator::LineFileRanks() const {
  // A file ranks by the first recording among the entries still kept.
  constexpr uint32_t kUnused = UINT32_MAX;
  std::vector<uint32_t> firstSeq(lineFiles_.size(), kUnused);
  for (const LineRecord& l : lines_) firstSeq[l.file] = std::min(firstSeq[l.file], l.seq);
  std::vector<uint32_t> files(lineFiles_.size());
  for (uint32_t f = 0; f < files.size(); ++f) files[f] = f;
  std::sort(files.begin(), files.end(),
            [&](uint32_t x, uint32_t y) { return firstSeq[x] < firstSeq[y]; });
  std::vector<uint32_t> rank(lineFiles_.size());
  for (uint32_t r = 0; r < files.size(); ++r) rank[files[r]] = r;
  return rank;
}

std::string Generator::DebugLinesText(int bias) const {
  const std::vector<uint32_t> rank = LineFileRanks();
  // Order: address, file, line, column, then tag and recording order. The
  // order is total, so sorting gives one result however the input lies.
  auto before = [&](const LineRecord* x, const LineRecord* y) {
    if (x->address != y->address) return x->address < y->address;
    if (rank[x->file] != rank[y->file]) return rank[x->file] < rank[y->file];
    if (x->line != y->line) return x->line < y->line;
    if (x->column != y->column) return x->column < y->column;
    std::wstring_view tx = TagOf(*x), ty = TagOf(*y);
    return tx != ty ? tx < ty : x->seq < y->seq;
  };
  std::vector<const LineRecord*> order;
  order.reserve(lines_.size());
  for (const LineRecord& l : lines_) order.push_back(&l);
  // The table ascends by address already, so only the entries at one
  // address need sorting among themselves.
  auto byAddress = [](const LineRecord* x, const LineRecord* y) { return x->address < y->address; };
  if (!std::is_sorted(order.begin(), order.end(), byAddress))
    std::sort(order.begin(), order.end(), before);
  for (size_t i = 0, j = 0; i < order.size(); i = j) {
    for (j = i + 1; j < order.size() && order[j]->address == order[i]->address;) ++j;
    if (j - i > 1) std::sort(order.begin() + i, order.begin() + j, before);
  }

  // Tags narrow character for character, so one conversion of all of them
  // keeps every tag's range.
  const std::string tags = pelmora::NarrowAnsi(lineTags_);
  std::vector<std::string> files(lineFiles_.size());
  for (size_t f = 0; f < files.size(); ++f)
    files[f] = pelmora::NarrowAnsi(lineFiles_[f] ? lineFiles_[f] : L"");
  std::string out;
  out.reserve(order.size() * 24 + tags.size());
  BlockWriter writer(out);
  // Room for an entry line's three numbers, the signs between them and what
  // PutDecimal may write past its end.
  constexpr size_t kHeadRoom = 64;
  uint32_t current = UINT32_MAX;
  for (const LineRecord* l : order) {
    char* start = writer.Room(kHeadRoom);
    char* end = PutDecimal(start, l->address + bias, 5);
    *end++ = ' ';
    *end++ = '=';
    *end++ = ' ';
    end = PutDecimal(end, l->line);
    *end++ = ':';
    end = PutDecimal(end, l->column);
    if (l->file != current) {
      // A file line with the same numbers goes first.
      const std::string head(start, end);
      writer.Commit(end);
      writer.Put(" , \"");
      writer.Put(files[l->file]);
      writer.Put("\" \r\n");
      writer.Put(head);
      end = writer.Room(1);
      current = l->file;
    }
    *end++ = ' ';
    writer.Commit(end);
    if (l->tagLength > 0) writer.Put(std::string_view(tags).substr(l->tagStart, l->tagLength));
    writer.Put(" \r\n");
  }
  writer.Flush();
  return out;
}

bool Generator::WriteDebugLines(std::FILE* file, int bias) const {
  std::string text = DebugLinesText(bias);
  return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

}  // namespace Keelo
