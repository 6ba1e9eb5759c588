// A whole round: a resource module is placed, its address goes into a small
// program, and the flash image built from both runs in the simulator.
#include "resbuilder/tests/gastrel_fixture.h"
#include "simulator/tests/vm_assembler.h"
#include "test_support/child_process.h"

namespace gastrel::test {
namespace {

const std::string kDrovin = std::string(PELMORA_TOOLCHAIN_DIR) + "/Drovin";

class DrovinImageTest : public GastrelTest {
 protected:
  // Runs the simulator on an image with no keys; its exit code and output.
  int RunDrovin(const std::string& image, std::string& output) {
    pelmora::test::ChildStart start({kDrovin, image});
    start.ReadFrom(0, "/dev/null").WriteTo(1, Path("drovin.out")).WriteTo(2, Path("drovin.err"));
    const int exitCode = pelmora::test::RunForExitCode(start, 20000);
    output = ReadFile(Path("drovin.out"));
    errors_ = ReadFile(Path("drovin.err"));
    return exitCode;
  }
};

TEST_F(DrovinImageTest, ProgramWithAResourcePlaysTheSoundAtItsPlacedAddress) {
  if (!std::filesystem::exists(kDrovin)) GTEST_SKIP() << "Drovin not built";
  Put("hello.raw", std::string(40, 'h'));
  ResData_AddFile(Put("voice.mco",
                      "mco 1\nsegment VOICE const\npublic snd_pad\ndata 00 11 22\n"
                      "public snd_hello\nfile hello.raw\nend\n")
                      .c_str());
  ResData_AddSymbol("snd_hello");
  ASSERT_EQ(Process(), 1) << errors_;
  const char* name = nullptr;
  int address = 0;
  ASSERT_EQ(ResData_GetNextSymbol(&name, &address), 1);
  ASSERT_EQ(address, 0x30003);

  // What the linker would make of: void main() { _PlaySnd(7, snd_hello, 3); }
  const std::vector<uint8_t> code = drovin::test::Assembler::Assemble(
      "        LIFTN 0\n"
      "        CONST 0xFFFF | CONST 0 | JMP main\n"
      "main:   ENTER 0\n"
      "        LIFTB | PRE 1 | CONST 7 | CONSTL " +
      std::to_string(address) +
      " | CONST 3 | SYSCALL 58 | POST | DROPB\n"
      "        LEAVE | RET\n");
  WriteFile(Path("prog.kobj"), std::string(code.begin(), code.end()));
  ASSERT_EQ(ResData_Build(Path("voice").c_str(), Path("prog.kobj").c_str(),
                          Path("work.bin").c_str(), 255),
            0);

  const std::string image = ReadFile(Path("voice.bin"));
  ASSERT_EQ(image.size(), 0x30000u + 43);
  EXPECT_EQ(image.substr(0x20000, code.size()), std::string(code.begin(), code.end()));
  EXPECT_EQ(image.substr(0x30003), std::string(40, 'h'));

  std::string output;
  EXPECT_EQ(RunDrovin(Path("voice.bin"), output), 0);
  EXPECT_EQ(errors_, "");
  EXPECT_NE(output.find("drovin::_PlaySnd(index=7, speechTable=030003, scale=3)\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("-- execution end!"), std::string::npos);
}

}  // namespace
}  // namespace gastrel::test
