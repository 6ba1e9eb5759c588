// Runs through the Drovin program: a small image calling library functions,
// with its keys and typed lines from a pipe and from a pseudo-terminal.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "simulator/tests/vm_assembler.h"
#include "test_support/child_process.h"
#include "test_support/scratch_folder.h"

namespace drovin::test {
namespace {

const std::filesystem::path kDrovin = std::filesystem::path(PELMORA_TOOLCHAIN_DIR) / "Drovin";

// Globals: the text at 0, the key at 8, the recognition result at 10.
constexpr const char* kProgram = R"(
        LIFTN 16
        GADDR 0 | INIT "Hi %d\n" 0
        CONST 0xFFFF | CONST 0 | JMP main
main:   ENTER 0
        LIFTB | PRE 1 | CONSTL 0x00180000 | SYSCALL 27 | POST | DROPB     ; _SendString232
        GADDR 8 | LIFTB | PRE 1 | SYSCALL 26 | POST | STORB                 ; key = _Wait232()
        PRE 0 | GADDR 8 | LOADB | SYSCALL 25 | POST                         ; _Put232(key)
        PRE 0 | LIFT | PRE 2 | CONST 15 | SYSCALL 0x8001 | POST | SYSCALL 31 | POST
        PRE 0 | CONST 0x300 | CONST 0x100 | SYSCALL 0x8003 | POST           ; _SetOutput
        LIFTB | PRE 1 | CONSTL 0 | CONSTL 0 | CONSTB 1 | CONSTB 2 | CONSTB 3 | GADDR 10 | SYSCALL 93 | POST | DROPB
        PRE 0 | GADDR 11 | LOADB | SYSCALL 32 | POST                        ; _Send232D8
        CONST 1 | SYSOP 5                                                   ; srand(1)
        PRE 0 | SYSOP 4 | SYSCALL 33 | POST                                 ; _Send232D16(rand())
        LEAVE | RET
)";

// What the run prints between the running banner and the end banner.
constexpr const char* kRunOutput =
    "\n"
    "drovin::_SendString232(1572864)\nHi %d\n"
    "drovin::_Wait232\n"
    "drovin::_Put232\nk"
    "drovin::_GetInputStrong(mask=000F)\n"
    "drovin::_Send232H16Val\n000A "
    "drovin::_SetOutput(mask=0300, value=0100)\nLEDs : G-  Y! Y2-  R- \n"
    "drovin::_K2SR(acousticModel=000000, grammar=000000, knob=1, timeout=2, trailing=3, pRes=10)\n"
    "> Result: "
    "drovin::_Send232D8\n44 "
    "drovin::srand\n"
    "drovin::rand\n"
    "drovin::_Send232D16\n41 ";

class DrovinProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kDrovin)) GTEST_SKIP() << "Drovin not built";
    ASSERT_FALSE(scratch_.Path().empty());
    folder_ = scratch_.Path();
    image_ = folder_ / "program.bin";
    std::vector<uint8_t> bytes(0x20000, 0xFF);
    const std::vector<uint8_t> code = Assemble(kProgram);
    bytes.insert(bytes.end(), code.begin(), code.end());
    std::ofstream(image_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  void TearDown() override {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
  }

  // Starts Drovin on the image with `input` as standard input; standard output
  // and error come back through one pipe.
  void Start(int input) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pelmora::test::ChildStart start({kDrovin.string(), image_.string()});
    start.Copy(input, 0).Copy(out[1], 1).Copy(out[1], 2).In(folder_.string());
    child_ = start.Spawn();
    ASSERT_GT(child_, 0);
    close(out[1]);
    output_ = out[0];
  }

  // Reads output until it contains `text` at or after `from`; false after 10 s
  // or at the end of output.
  bool WaitFor(const std::string& text, std::size_t from = 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (text_.find(text, from) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{output_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buffer[4096];
      const ssize_t n = read(output_, buffer, sizeof buffer);
      if (n <= 0) return false;
      text_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }

  // Reads to the end of output and returns the exit status.
  int Finish() {
    WaitFor(std::string(1, '\0'));  // never printed: reads until the end
    close(output_);
    const int exitCode = pelmora::test::WaitForExitCode(child_);
    child_ = -1;
    return exitCode;
  }

  // The run's output between the banners.
  std::string RunOutput() const {
    const std::string start = "-- running...\n\n", end = "\n-- execution end!\n\n";
    const std::size_t a = text_.find(start);
    const std::size_t b = text_.find(end);
    if (a == std::string::npos || b == std::string::npos) return "(no run in: " + text_ + ")";
    return text_.substr(a + start.size(), b - a - start.size());
  }

  pelmora::test::ScratchFolder scratch_;
  std::filesystem::path folder_, image_;
  pid_t child_ = -1;
  int output_ = -1;
  std::string text_;
};

TEST_F(DrovinProgram, KeysAndLinesFromAPipe) {
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  // The listing's prompt, _Wait232, the keys held for _GetInputStrong, the
  // result for _K2SR, the exit prompt.
  const std::string input = "xkAC\n300\nz";
  ASSERT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(in[1]);
  Start(in[0]);
  close(in[0]);
  EXPECT_EQ(Finish(), 0);
  EXPECT_EQ(RunOutput(), kRunOutput);
}

// When the input ends while the program waits for a key, the run stops with a
// message instead of waiting forever; the exit prompt then ends too.
TEST_F(DrovinProgram, EndOfInputStopsTheRun) {
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(write(in[1], "x", 1), 1);
  close(in[1]);
  Start(in[0]);
  close(in[0]);
  EXPECT_EQ(Finish(), 0);
  EXPECT_NE(RunOutput().find("drovin::_Wait232\nend of input at "), std::string::npos) << text_;
  EXPECT_EQ(RunOutput().find("_Put232"), std::string::npos);
}

// A terminal in raw mode: keys are typed when the program waits for them.
TEST_F(DrovinProgram, KeysAndLinesFromATerminal) {
  const auto [master, terminal] = pelmora::test::OpenPseudoTerminal();
  ASSERT_GE(terminal, 0);
  Start(terminal);
  close(terminal);
  auto type = [&](const char* keys) {
    // Give the console a moment to switch modes before the keys arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(write(master, keys, strlen(keys)), static_cast<ssize_t>(strlen(keys)));
  };
  const std::string prompt = "press any key to continue...\n";
  ASSERT_TRUE(WaitFor(prompt)) << text_;
  type("x");
  ASSERT_TRUE(WaitFor("drovin::_Wait232\n")) << text_;
  type("kAC\r");
  ASSERT_TRUE(WaitFor("> Result: ")) << text_;
  type("300\r");
  ASSERT_TRUE(WaitFor("-- execution end!")) << text_;
  ASSERT_TRUE(WaitFor(prompt, text_.find("-- execution end!"))) << text_;
  type("z");
  EXPECT_EQ(Finish(), 0);
  EXPECT_EQ(RunOutput(), kRunOutput);
  close(master);
}

}  // namespace
}  // namespace drovin::test
