// The listing, byte for byte.
#include "simulator/listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/tests/vm_test_support.h"

namespace drovin::test {
namespace {

// Returns the text that ListProgram writes for the code. A negative codeSize stands for the
// vector's whole length; a smaller one lists just the front of it, as if the code ended there.
std::string Listing(const std::vector<uint8_t>& code, int codeSize = -1) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  ProgramLister(code.data(), codeSize < 0 ? static_cast<int>(code.size()) : codeSize)
      .ListProgram(out);
  // Closing the stream comes before any use of text and size: open_memstream brings both up to
  // date only on a flush or close. The buffer then belongs to the caller, hence the free below.
  std::fclose(out);
  std::string result(text, size);
  std::free(text);
  return result;
}

TEST(Listing, EveryOperandForm) {
  // A label as a jump operand is assembled to the distance from the end of the instruction: JMP
  // back at 57 ends at 60, so reaching 3 takes -57. A plain number is the distance itself, so JMPT
  // -100 ending at 66 gives -34, listed although it lies below address 0.
  const std::vector<uint8_t> code = Assemble(R"(
        LIFTN 4
  back: CONSTB 200
        CONST 0xFFFF
        CONSTL -1
        FADDR 0x180040
        SYSOP 13
        SYSCALL 0x8011
        PRE 2
        LADDR 4 | PADDR 0 | GADDR 0x1234 | CADDR 40
        LOADN 5 | STORN 5 | XCHGN 3 | DROPN 7 | ZERO 8 | ENTER 2
        LEAVE
        JMP back
        JMPF fwd
  fwd:  JMPT -100
        CONSTN 1 2 3
        INIT 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19
        CONSTN 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39
        CONSTN 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15
        JMPTBL 1:end 0xFFFF:0
  end:  DB 200
        RET
        DB 105
        SPCHK
        DB 0xFF
        RET)");
  // Blocks of more than 16 bytes show their first 16 and then at most the last 16: of 40 bytes,
  // 0x10 to 0x17 are left out, while 20 bytes lose none. The listing ends at the 0xFF at 172, so
  // the RET behind it is missing, yet ProgSize still counts all 174 bytes.
  EXPECT_EQ(Listing(code),
            "ProgSize = 174\n"
            "    0: LIFTN   4\n"
            "    3: CONSTB  200\n"
            "    5: CONST   65535\n"
            "    8: CONSTL  -1\n"
            "   13: FADDR   1572928\n"
            "   18: SYSOP   13\n"
            "   20: SYSCALL 32785\n"
            "   23: PRE     2\n"
            "   26: LADDR   4\n"
            "   29: PADDR   0\n"
            "   32: GADDR   4660\n"
            "   35: CADDR   40\n"
            "   38: LOADN   5\n"
            "   41: STORN   5\n"
            "   44: XCHGN   3\n"
            "   47: DROPN   7\n"
            "   50: ZERO    8\n"
            "   53: ENTER   2\n"
            "   56: LEAVE   \n"
            "   57: JMP     -57 -> 3\n"
            "   60: JMPF    +0 -> 63\n"
            "   63: JMPT    -100 -> -34\n"
            "   66: CONSTN  3 :\n\t[\n\t\t01 02 03 \n\t]\n"
            "   72: INIT    20 :\n\t[\n\t\t00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F "
            "\n\t\t...\n\t\t10 11 12 13 \n\t]\n"
            "   95: CONSTN  40 :\n\t[\n\t\t00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F "
            "\n\t\t...\n\t\t18 19 1A 1B 1C 1D 1E 1F 20 21 22 23 24 25 26 27 \n\t]\n"
            "  138: CONSTN  16 :\n\t[\n\t\t00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \n\t]\n"
            "  157: JMPTBL  8 -> 168 :\n\t[    1] +0 -> 168\n\t[65535] +0 -> 168\n"
            "  168: <200>\n"
            "  169: RET     \n"
            "  170: <105>\n"
            "  171: SPCHK   \n");
}

TEST(Listing, JumpTableEntriesCountFromTheTableEnd) {
  // Size 10 holds two whole entries; the odd bytes are passed over.
  const std::vector<uint8_t> code = {vm::JMPTBL, 10, 0, 5, 0, 0xF6, 0xFF,
                                     6,          0,  2, 0, 0, 0,    vm::RET};
  // An entry is a two-byte value and a two-byte signed distance, low byte first. The table ends at
  // 3 + 10 = 13, so 0xFFF6 (-10) leads to 3 and +2 to 15, past the code's end.
  EXPECT_EQ(Listing(code),
            "ProgSize = 14\n"
            "    0: JMPTBL  10 -> 13 :\n\t[    5] -10 -> 3\n\t[    6] +2 -> 15\n"
            "   13: RET     \n");
}

TEST(Listing, AJumpTableIsListedWhole) {
  std::string source = "JMPTBL";
  for (int k = 0; k < 100; ++k) source += " " + std::to_string(k) + ":" + std::to_string(k);
  const std::string listing = Listing(Assemble(source));
  // One line for the size, one for the JMPTBL and one for each entry: tables are not shortened as
  // byte blocks are.
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 1 + 1 + 100);
  // The table ends at 3 + 100 * 4 = 403, and 403 + 99 = 502.
  EXPECT_NE(listing.find("\t[   99] +99 -> 502\n"), std::string::npos);
}

TEST(Listing, StopsAtErasedFlashOrAtTheEnd) {
  EXPECT_EQ(Listing({0xFF, vm::RET}), "ProgSize = 2\n");
  EXPECT_EQ(Listing({}), "ProgSize = 0\n");
  // The second RET is in the buffer but outside the given size, so it must not be listed.
  EXPECT_EQ(Listing({vm::RET, vm::RET}, 1), "ProgSize = 1\n    0: RET     \n");
}

// Operands cut off by the end of the code read as erased flash; nothing past
// the code is read (the sanitizers would see it).
TEST(Listing, OperandsPastTheEndReadAsErasedFlash) {
  const std::vector<uint8_t> constant = {vm::CONST, 0x34};
  // The missing high byte reads as 0xFF, which makes 0xFF34 = 65332.
  EXPECT_EQ(Listing(constant), "ProgSize = 2\n    0: CONST   65332\n");
  const std::vector<uint8_t> block = {vm::CONSTN, 0xFF, 0xFF, 7};
  EXPECT_EQ(Listing(block),
            "ProgSize = 4\n    0: CONSTN  65535 :\n\t[\n\t\t07 FF FF FF FF FF FF FF FF FF FF FF FF "
            "FF FF FF "
            "\n\t\t...\n\t\tFF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF \n\t]\n");
}

}  // namespace
}  // namespace drovin::test
