// The C library on data memory: results, the bytes written and nothing more,
// the module's 32-bit long, and transfers that wrap at the end of memory.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "simulator/tests/stubs_harness.h"

namespace drovin::test {
namespace {

// Rows of ClibCase describe one library call each, and RunCase plays a row on a machine of its
// own, so rows cannot affect one another. It places the texts, runs the stub by its number, then
// checks the result slot and compares data memory with the snapshot StubCall took when it built
// the frame. Only the text without terminator is set up by hand, because it overwrites nearly all
// of memory, the frame included.
constexpr uint16_t kText = 0x4000;   // first text argument
// The three areas lie 0x1000 apart and well above the call frame near 0x0200, so the short texts
// and results here cannot run into each other.
constexpr uint16_t kOther = 0x5000;  // second text argument
constexpr uint16_t kEnd = 0x6000;    // the end-pointer variable of strtol

struct ClibCase {
  const char* what;
  uint16_t number;
  std::vector<std::pair<uint16_t, std::string>> texts;  // zero-terminated
  Args args;
  uint32_t result;
  int width;               // bytes of the result
  // Left at their defaults, these two allow no write outside the result slot, as for memchr or
  // strlen.
  uint16_t written = 0;    // where the call writes, besides its result
  std::string bytes = {};  // exactly what it writes there
};

void RunCase(const ClibCase& c) {
  SCOPED_TRACE(c.what);
  StubCall call;
  // Texts go in before Run, whose Frame takes the snapshot; placed later, they would count as
  // bytes the stub changed.
  for (const auto& [address, text] : c.texts) call.PutText(address, text);
  const std::string out = call.Run(c.number, static_cast<uint16_t>(c.width), c.args);
  EXPECT_EQ(out.rfind("drovin::", 0), 0u) << out;
  EXPECT_EQ(call.SlotValue(static_cast<uint16_t>(c.width)), c.result);
  const int slotEnd = StubCall::kSlot + c.width;
  for (int a : call.Changed()) {
    const bool inSlot = a >= StubCall::kSlot && a < slotEnd;
    // The 16-bit cast makes one comparison enough. An address below the area wraps to a large
    // offset: with written 0x4000, address 0x3FFF gives 0xFFFF, which is not below the size. With
    // empty bytes no offset passes.
    const int offset = static_cast<uint16_t>(a - c.written);
    const bool inWrite = offset < static_cast<int>(c.bytes.size());
    EXPECT_TRUE(inSlot || inWrite) << "wrote at " << a;
  }
  // Changed() reports only stray writes, so the expected bytes are read back here. The address
  // wraps as the transfer does: from 0xFFFE the third byte is at 0.
  for (std::size_t i = 0; i < c.bytes.size(); ++i) {
    EXPECT_EQ(call.vm.ReadByte(static_cast<uint16_t>(c.written + i)),
              static_cast<uint8_t>(c.bytes[i]))
        << "byte " << i;
  }
}

using std::string_literals::operator""s;

TEST(CLibrary, MemoryFunctions) {
  // memset uses only the low byte of its value: 0x17A fills with 0x7A, 'z'. memchr stops at its
  // count, so 'o' at index 4 is not found within 4 bytes, but it goes on past a zero byte. memcpy
  // must cope with overlap too: a plain ascending copy from kText to kText + 1 would leave "aaaa"
  // instead of "abcd".
  const ClibCase cases[] = {
      {"memset", 0x800E, {}, Args().Word(kText).Word(0x17A).Word(3), kText, 2, kText, "zzz"},
      {"memset -1", 0x800E, {}, Args().Word(kText).Word(0xFFFF).Word(1), kText, 2, kText, "\xFF"},
      {"memchr", 0x800F, {{kText, "hello"}}, Args().Word(kText).Word('l').Word(5), kText + 2, 2},
      {"memchr none", 0x800F, {{kText, "hello"}}, Args().Word(kText).Word('o').Word(4), 0, 2},
      {"memchr past 0",
       0x800F,
       {{kText, "ab\0c"s}},
       Args().Word(kText).Word('c').Word(4),
       kText + 3,
       2},
      {"memcmp less",
       0x8010,
       {{kText, "abc"}, {kOther, "abd"}},
       Args().Word(kText).Word(kOther).Word(3),
       0xFFFF,
       2},
      {"memcmp equal",
       0x8010,
       {{kText, "abc"}, {kOther, "abd"}},
       Args().Word(kText).Word(kOther).Word(2),
       0,
       2},
      {"memcmp unsigned",
       0x8010,
       {{kText, "\x80"}, {kOther, "\x01"}},
       Args().Word(kText).Word(kOther).Word(1),
       1,
       2},
      {"memcpy overlap",
       0x8011,
       {{kText, "abcdef"}},
       Args().Word(kText + 1).Word(kText).Word(4),
       kText + 1,
       2,
       kText + 1,
       "abcd"},
      {"memmove overlap",
       0x8012,
       {{kText, "abcdef"}},
       Args().Word(kText).Word(kText + 1).Word(4),
       kText,
       2,
       kText,
       "bcde"},
  };
  for (const ClibCase& c : cases) RunCase(c);
}

TEST(CLibrary, TextFunctions) {
  // strcmp gives just -1, 0 or 1, while strncmp gives the difference of the first unequal bytes,
  // taken as unsigned: 0xE9 against 'a' is 1 from strcmp but 233 - 97 = 136 from strncmp, and "ab"
  // against "abc" is -1 from one and -99 from the other. When strncpy cuts, it writes no
  // terminator; a zero at kText + 3 would replace the guard byte and be reported as a stray write.
  const ClibCase cases[] = {
      {"strcat",
       0x8013,
       {{kText, "foo"}, {kOther, "bar"}},
       Args().Word(kText).Word(kOther),
       kText,
       2,
       kText + 3,
       "bar\0"s},
      {"strncat",
       0x8014,
       {{kText, "foo"}, {kOther, "barbaz"}},
       Args().Word(kText).Word(kOther).Word(3),
       kText,
       2,
       kText + 3,
       "bar\0"s},
      {"strcpy",
       0x8015,
       {{kOther, "text"}},
       Args().Word(kText).Word(kOther),
       kText,
       2,
       kText,
       "text\0"s},
      {"strncpy pads",
       0x8016,
       {{kOther, "ab"}},
       Args().Word(kText).Word(kOther).Word(5),
       kText,
       2,
       kText,
       "ab\0\0\0"s},
      {"strncpy cuts",
       0x8016,
       {{kOther, "abcdef"}},
       Args().Word(kText).Word(kOther).Word(3),
       kText,
       2,
       kText,
       "abc"},
      {"strcmp less",
       0x8017,
       {{kText, "abc"}, {kOther, "abd"}},
       Args().Word(kText).Word(kOther),
       0xFFFF,
       2},
      {"strcmp greater",
       0x8017,
       {{kText, "abd"}, {kOther, "abc"}},
       Args().Word(kText).Word(kOther),
       1,
       2},
      {"strcmp prefix",
       0x8017,
       {{kText, "ab"}, {kOther, "abc"}},
       Args().Word(kText).Word(kOther),
       0xFFFF,
       2},
      {"strcmp unsigned",
       0x8017,
       {{kText, "\xE9"}, {kOther, "a"}},
       Args().Word(kText).Word(kOther),
       1,
       2},
      {"strcmp equal",
       0x8017,
       {{kText, "same"}, {kOther, "same"}},
       Args().Word(kText).Word(kOther),
       0,
       2},
      {"strncmp equal part",
       0x8018,
       {{kText, "abcx"}, {kOther, "abdy"}},
       Args().Word(kText).Word(kOther).Word(2),
       0,
       2},
      {"strncmp difference",
       0x8018,
       {{kText, "abc"}, {kOther, "abd"}},
       Args().Word(kText).Word(kOther).Word(3),
       0xFFFF,
       2},
      {"strncmp unsigned",
       0x8018,
       {{kText, "\xE9"}, {kOther, "a"}},
       Args().Word(kText).Word(kOther).Word(1),
       0xE9 - 'a',
       2},
      {"strncmp shorter",
       0x8018,
       {{kText, "ab"}, {kOther, "abc"}},
       Args().Word(kText).Word(kOther).Word(5),
       static_cast<uint16_t>(-'c'),
       2},
      {"strchr", 0x8019, {{kText, "hello"}}, Args().Word(kText).Word('l'), kText + 2, 2},
      {"strchr none", 0x8019, {{kText, "hello"}}, Args().Word(kText).Word('z'), 0, 2},
      {"strchr terminator", 0x8019, {{kText, "hello"}}, Args().Word(kText).Word(0), kText + 5, 2},
      {"strrchr", 0x801A, {{kText, "hello"}}, Args().Word(kText).Word('l'), kText + 3, 2},
      {"strrchr none", 0x801A, {{kText, "hello"}}, Args().Word(kText).Word('z'), 0, 2},
      {"strspn", 0x801B, {{kText, "aabbc"}, {kOther, "ab"}}, Args().Word(kText).Word(kOther), 4, 2},
      {"strcspn",
       0x801C,
       {{kText, "hello"}, {kOther, "lo"}},
       Args().Word(kText).Word(kOther),
       2,
       2},
      {"strcspn none",
       0x801C,
       {{kText, "abc"}, {kOther, "xyz"}},
       Args().Word(kText).Word(kOther),
       3,
       2},
      {"strlen", 0x801D, {{kText, "hello"}}, Args().Word(kText), 5, 2},
      {"strlen empty", 0x801D, {{kText, ""}}, Args().Word(kText), 0, 2},
      {"strpbrk",
       0x801E,
       {{kText, "hello"}, {kOther, "ol"}},
       Args().Word(kText).Word(kOther),
       kText + 2,
       2},
      {"strpbrk none",
       0x801E,
       {{kText, "hello"}, {kOther, "xyz"}},
       Args().Word(kText).Word(kOther),
       0,
       2},
      {"strstr",
       0x801F,
       {{kText, "hello"}, {kOther, "ll"}},
       Args().Word(kText).Word(kOther),
       kText + 2,
       2},
      {"strstr empty",
       0x801F,
       {{kText, "hello"}, {kOther, ""}},
       Args().Word(kText).Word(kOther),
       kText,
       2},
      {"strstr none",
       0x801F,
       {{kText, "hello"}, {kOther, "lx"}},
       Args().Word(kText).Word(kOther),
       0,
       2},
  };
  for (const ClibCase& c : cases) RunCase(c);
}

// The module's long has 32 bits: out of range saturates as on the module.
TEST(CLibrary, NumberConversions) {
  // Word() appends to the object it is called on, so each row extends its own copy of this common
  // start.
  const Args toEnd = Args().Word(kText).Word(kEnd);
  // The end pointer is stored low byte first: "\x0A\x40" is 0x400A, just after the ten digits at
  // kText. Saturated numbers are still consumed whole. Where nothing converts, or the base is
  // invalid, it is kText itself, before any blanks. Such rows need the s suffix, since a plain
  // literal would end at its leading zero byte. atoi keeps the low word of the long: 70000 gives
  // 4464.
  const ClibCase cases[] = {
      {"atoi", 0x8020, {{kText, "  -123abc"}}, Args().Word(kText), 0xFF85, 2},
      {"atoi low half", 0x8020, {{kText, "70000"}}, Args().Word(kText), 70000 & 0xFFFF, 2},
      {"atol", 0x8021, {{kText, "+99999"}}, Args().Word(kText), 99999, 4},
      {"atol saturates", 0x8021, {{kText, "2147483648"}}, Args().Word(kText), 0x7FFFFFFF, 4},
      {"atol saturates low", 0x8021, {{kText, "-2147483649"}}, Args().Word(kText), 0x80000000, 4},
      {"strtol saturates",
       0x8022,
       {{kText, "2147483648"}},
       Args(toEnd).Word(10),
       0x7FFFFFFF,
       4,
       kEnd,
       "\x0A\x40"},
      {"strtol minimum",
       0x8022,
       {{kText, "-2147483648"}},
       Args(toEnd).Word(10),
       0x80000000,
       4,
       kEnd,
       "\x0B\x40"},
      {"strtol hex prefix",
       0x8022,
       {{kText, "0x1F rest"}},
       Args(toEnd).Word(0),
       31,
       4,
       kEnd,
       "\x04\x40"},
      {"strtol octal", 0x8022, {{kText, "0755"}}, Args(toEnd).Word(0), 0755, 4, kEnd, "\x04\x40"},
      {"strtol 0x without digit",
       0x8022,
       {{kText, "0xg"}},
       Args(toEnd).Word(16),
       0,
       4,
       kEnd,
       "\x01\x40"},
      {"strtol nothing",
       0x8022,
       {{kText, "  junk"}},
       Args(toEnd).Word(10),
       0,
       4,
       kEnd,
       "\x00\x40"s},
      {"strtol base 36", 0x8022, {{kText, "z"}}, Args(toEnd).Word(36), 35, 4, kEnd, "\x01\x40"},
      {"strtol bad base", 0x8022, {{kText, "12"}}, Args(toEnd).Word(1), 0, 4, kEnd, "\x00\x40"s},
      {"strtol no end pointer",
       0x8022,
       {{kText, "42"}},
       Args().Word(kText).Word(0).Word(10),
       42,
       4},
      {"strtoul maximum",
       0x8023,
       {{kText, "4294967295"}},
       Args(toEnd).Word(10),
       0xFFFFFFFF,
       4,
       kEnd,
       "\x0A\x40"},
      {"strtoul saturates",
       0x8023,
       {{kText, "4294967296"}},
       Args(toEnd).Word(10),
       0xFFFFFFFF,
       4,
       kEnd,
       "\x0A\x40"},
      {"strtoul minus",
       0x8023,
       {{kText, "-1"}},
       Args(toEnd).Word(10),
       0xFFFFFFFF,
       4,
       kEnd,
       "\x02\x40"},
  };
  for (const ClibCase& c : cases) RunCase(c);
}

// Transfers wrap at 0x10000; a text without terminator ends after 0xFFFF bytes.
TEST(CLibrary, WrapsAtTheEndOfMemory) {
  // Both transfers run through address 0: memset fills 0xFFFE, 0xFFFF, 0 and 1, and the strcpy
  // source has its 'd' at 0 and its terminator at 2.
  const ClibCase cases[] = {
      {"memset across the end",
       0x800E,
       {},
       Args().Word(0xFFFE).Word('w').Word(4),
       0xFFFE,
       2,
       0xFFFE,
       "wwww"},
      {"strcpy from across the end",
       0x8015,
       {{0xFFFD, "abcde"}},
       Args().Word(kOther).Word(0xFFFD),
       kOther,
       2,
       kOther,
       "abcde\0"s},
  };
  for (const ClibCase& c : cases) RunCase(c);

  // Every byte but the argument is 'x' (the word r too: a slot of 0x7878 bytes).
  StubCall unterminated;
  // The scan also passes over the pointer itself, so 0x1111 is chosen to have no zero byte that
  // could end the text.
  unterminated.Frame(2, Args().Word(0x1111).bytes());
  const uint16_t pp = unterminated.vm.PP;
  // The fill follows Frame because the frame holds zero bytes. It starts behind the pointer word
  // and wraps round to just before it, covering the null area as well.
  unterminated.vm.FillBlock(static_cast<uint16_t>(pp + 2), 'x', 0x10000 - 2);
  unterminated.Call(0x801D);  // strlen
  // No zero is left in memory, so the length is the 0xFFFF limit and not a terminator's position.
  EXPECT_EQ(unterminated.SlotValue(2), 0xFFFFu);
}

}  // namespace
}  // namespace drovin::test
