// Images that no linker wrote: every one loads, lists and runs to an end
// without reading or writing outside its buffers (the sanitizer build checks).
#include <gtest/gtest.h>

#include <string>

#include "simulator/image_loader.h"
#include "simulator/tests/vm_test_support.h"
#include "test_support/scratch_folder.h"

namespace drovin::test {
namespace {

struct HostileCase {
  const char* name;
  std::vector<uint8_t> code;  // placed at file offset 0x20000
  const char* message;        // the message that ends the run
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

std::vector<uint8_t> Code64K(
    std::initializer_list<std::pair<uint16_t, std::vector<uint8_t>>> pieces) {
  std::vector<uint8_t> code(0x10000, 0xFF);
  for (const auto& [at, bytes] : pieces) std::copy(bytes.begin(), bytes.end(), code.begin() + at);
  return code;
}

class HostileImages : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileImages, LoadListAndRunToAnEnd) {
  pelmora::test::ScratchFolder folder;
  std::string bytes(0x20000, '\xFF');
  bytes.append(GetParam().code.begin(), GetParam().code.end());
  const std::string file = folder.Write("hostile.bin", bytes);
  ScriptedConsole io("xQ");  // a key for the prompt; a Q would stop a run that never ends
  ASSERT_EQ(LoadProgramImage(file.c_str(), io.console()), 0);
  RunProgram(io.console());
  FreeProgramImage();
  EXPECT_NE(io.Err().find(GetParam().message), std::string::npos) << io.Err().substr(0, 200);
  EXPECT_NE(io.Out().find("-- execution end!"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Images, HostileImages,
    ::testing::Values(
        HostileCase{"Truncated", {vm::CONST, 0x12}, "illegal opcode 255 at 3\n"},
        HostileCase{"AllErased", std::vector<uint8_t>(0x10000, 0xFF), "illegal opcode 255 at 0\n"},
        // CONSTL at 0xFFFC takes its last operand byte from address 0; the run goes
        // on at address 1, inside the first jump.
        HostileCase{"StraddlesTheEndOfCode",
                    Code64K({{0, {vm::JMP, 0xF9, 0xFF}}, {0xFFFC, {vm::CONSTL}}}),
                    "illegal opcode 249 at 1\n"},
        HostileCase{"JumpTableStraddlesTheEndOfCode",
                    Code64K({{0, {vm::JMP, 0xF7, 0xFF}},
                             {0xFFFA, {vm::CONST, 0x25, 0x00, vm::JMPTBL, 0x08, 0x00}}}),
                    "illegal opcode 255 at 8\n"},
        HostileCase{"HugeConstN", {vm::CONSTN, 0xFF, 0xFF}, "illegal opcode 255 at 2\n"},
        HostileCase{"HugeInit", {vm::INIT, 0xFF, 0xFF}, "illegal opcode 255 at 2\n"},
        // The address popped below an empty stack, then 65535 bytes pushed: past 0xFFFF.
        HostileCase{"HugeLoadN", {vm::LOADN, 0xFF, 0xFF}, "stack overflow at 0\n"},
        HostileCase{"HugeStorN", {vm::STORN, 0xFF, 0xFF}, "illegal opcode 255 at 3\n"},
        HostileCase{"HugeXchgN", {vm::XCHGN, 0xFF, 0xFF}, "illegal opcode 255 at 3\n"},
        HostileCase{"HugeZero", {vm::ZERO, 0xFF, 0xFF}, "illegal opcode 255 at 3\n"},
        HostileCase{"HugeLiftN", {vm::LIFTN, 0xFF, 0xFF}, "illegal opcode 255 at 3\n"},
        HostileCase{"HugeEnter", {vm::ENTER, 0xFF, 0xFF}, "stack overflow at 0\n"},
        HostileCase{"HugeJumpTable", {vm::JMPTBL, 0xFF, 0xFF}, "illegal opcode 255 at 2\n"},
        HostileCase{"HugeValue",
                    {vm::CONST, 0xFC, 0xFF, vm::CONST, 0xFF, 0xFF, vm::STOR, vm::VALUE},
                    "illegal opcode 255 at 8\n"},
        HostileCase{"HighLibraryCall", {vm::SYSCALL, 0xFF, 0xFF}, "illegal syscall 65535 at 0\n"},
        HostileCase{"HighBuiltinCall", {vm::SYSOP, 0xFF}, "illegal sysop 255 at 0\n"},
        HostileCase{"CallIntoTheEndMarkers",
                    {vm::CONST, 0xF5, 0xFF, vm::CALL},
                    "illegal opcode 255 at 65525\n"},
        HostileCase{"ReturnIntoErasedFlash",
                    {vm::CONST, 0x34, 0x12, vm::CONST, 0, 0, vm::RET},
                    "illegal opcode 255 at 4660\n"}));

TEST(HostileImages, ShorterThanTheFirmwareArea) {
  pelmora::test::ScratchFolder folder;
  const std::string file = folder.Write("short.bin", std::string("\x09\x01\x00", 3));
  ScriptedConsole io("x");
  ASSERT_EQ(LoadProgramImage(file.c_str(), io.console()), 0);
  EXPECT_EQ(ImageCodeSize(), 0);
  RunProgram(io.console());
  FreeProgramImage();
  EXPECT_NE(io.Out().find("ProgSize = 0\n"), std::string::npos);
  EXPECT_EQ(io.Err(), "illegal opcode 255 at 0\n");
}

}  // namespace
}  // namespace drovin::test
