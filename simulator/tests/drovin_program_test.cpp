// The Drovin program as a user meets it: its output, its messages, its exit
// code, keys through a pipe and through a real terminal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "simulator/tests/vm_assembler.h"
#include "test_support/child_process.h"
#include "test_support/scratch_folder.h"

namespace drovin::test {
namespace {

const std::string kDrovin = std::string(PELMORA_TOOLCHAIN_DIR) + "/Drovin";

// A scratch folder that also writes flash images.
class TempFolder : public pelmora::test::ScratchFolder {
 public:
  // A flash image: erased flash up to 0x20000, then the code.
  std::string Image(const std::string& name, const std::vector<uint8_t>& code) const {
    std::vector<uint8_t> bytes(0x20000, 0xFF);
    bytes.insert(bytes.end(), code.begin(), code.end());
    return Write(name, std::string(bytes.begin(), bytes.end()));
  }
};

struct Outcome {
  int exitCode = -1;
  std::string out, err;
};

// Reads what is ready on the descriptors into the texts; false once all ended.
bool Drain(std::vector<std::pair<int, std::string*>>& sources, int timeoutMs) {
  std::vector<pollfd> fds;
  for (auto& s : sources) fds.push_back({s.first, POLLIN, 0});
  if (fds.empty()) return false;
  poll(fds.data(), fds.size(), timeoutMs);
  for (size_t i = fds.size(); i-- > 0;) {
    if (!fds[i].revents) continue;
    char buf[4096];
    const ssize_t n = read(fds[i].fd, buf, sizeof buf);
    if (n > 0)
      sources[i].second->append(buf, static_cast<size_t>(n));
    else
      sources.erase(sources.begin() + static_cast<long>(i));
  }
  return !sources.empty();
}

// Runs Drovin with its keys from a pipe holding `keys`.
Outcome RunDrovin(std::vector<std::string> args, const std::string& keys) {
  int in[2], out[2], err[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  args.insert(args.begin(), kDrovin);
  pelmora::test::ChildStart start(std::move(args));
  start.Copy(in[0], 0).Copy(out[1], 1).Copy(err[1], 2);
  for (int fd : {in[1], out[0], err[0]}) start.Close(fd);
  const pid_t pid = start.Spawn();
  close(in[0]), close(out[1]), close(err[1]);
  Outcome result;
  if (pid > 0) {
    EXPECT_EQ(write(in[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    close(in[1]);
    std::vector<std::pair<int, std::string*>> sources = {{out[0], &result.out},
                                                         {err[0], &result.err}};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Drain(sources, 100) && std::chrono::steady_clock::now() < deadline) {}
    result.exitCode = pelmora::test::WaitForExitCode(pid, 10000);
  } else {
    close(in[1]);
  }
  close(out[0]), close(err[0]);
  return result;
}

constexpr const char* kPrompt = "\npress any key to continue...\n";

// The worked example of a linked image: a global buffer, an empty start-up
// function.
const std::vector<uint8_t> kSmallProgram = {0x18, 0x08, 0x00, 0x29, 0x00, 0x00, 0x1B, 0x08,
                                            0x00, 0x09, 0xFF, 0xFF, 0x09, 0x00, 0x00, 0x25,
                                            0x00, 0x00, 0x1C, 0x00, 0x00, 0x1D, 0x23};

TEST(Drovin, ListsRunsAndPromptsAroundBoth) {
  TempFolder folder;
  const Outcome r = RunDrovin({folder.Image("small.bin", kSmallProgram)}, "");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, std::string("-- decoding...\n"
                               "ProgSize = 23\n"
                               "    0: LIFTN   8\n"
                               "    3: GADDR   0\n"
                               "    6: ZERO    8\n"
                               "    9: CONST   65535\n"
                               "   12: CONST   0\n"
                               "   15: JMP     +0 -> 18\n"
                               "   18: ENTER   0\n"
                               "   21: LEAVE   \n"
                               "   22: RET     \n"
                               "\n-- decoding end!\n\n") +
                       kPrompt + "-- running...\n\n" + "\n" + "\n-- execution end!\n\n" + kPrompt);
}

TEST(Drovin, WithoutAnArgumentOnlyPrompts) {
  const Outcome r = RunDrovin({}, "");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, kPrompt);
  EXPECT_EQ(r.err, "");
}

TEST(Drovin, ImagesThatCannotBeLoaded) {
  TempFolder folder;
  struct Case {
    std::string path, message;
  };
  const Case cases[] = {
      {folder.Path() + "/missing.bin", "cannot open file: " + folder.Path() + "/missing.bin\n"},
      {folder.Path(), "cannot open file: " + folder.Path() + "\n"},
      {folder.Write("empty.bin", ""), "cannot read file: " + folder.Path() + "/empty.bin\n"},
  };
  for (const Case& c : cases) {
    const Outcome r = RunDrovin({c.path, "ignored"}, "");
    EXPECT_EQ(r.exitCode, 0) << c.path;
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, kPrompt);
  }
}

TEST(Drovin, FaultsAreReportedAndTheExitCodeStaysZero) {
  TempFolder folder;
  const Outcome r = RunDrovin({folder.Image("div.bin", Assemble("CONST 1 | CONST 0 | DIV"))}, "");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "division by zero at 6\n");
  EXPECT_NE(r.out.find("-- execution end!"), std::string::npos);
}

TEST(Drovin, AnImageWithoutCodeRunsIntoErasedFlash) {
  TempFolder folder;
  const Outcome r = RunDrovin({folder.Write("blank.bin", std::string(0x20000, '\xFF'))}, "");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("ProgSize = 0\n\n-- decoding end!"), std::string::npos);
  EXPECT_EQ(r.err, "illegal opcode 255 at 0\n");
}

TEST(Drovin, CodeSizeIsAtMost64K) {
  TempFolder folder;
  std::vector<uint8_t> code(0x10000 + 100, vm::SPCHK);
  code[0] = vm::JMP, code[1] = 0xFB, code[2] = 0xFF;  // to 0xFFFE
  const Outcome r = RunDrovin({folder.Image("big.bin", code)}, "");
  EXPECT_EQ(r.out.substr(0, 36), "-- decoding...\nProgSize = 65536\n    ");
  EXPECT_NE(r.out.find("65535: SPCHK   \n\n-- decoding end!"), std::string::npos);
  EXPECT_EQ(r.err, "");
}

// An endless loop; the first key answers the listing's prompt, Q ends the run.
TEST(Drovin, QThroughAPipeEndsTheRun) {
  TempFolder folder;
  const Outcome r = RunDrovin({folder.Image("loop.bin", Assemble("loop: JMP loop"))}, "xQ");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  const std::string tail = std::string("-- running...\n\n\n\n-- execution end!\n\n") + kPrompt;
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

// The same through a pseudo-terminal: raw keys without Enter, and the
// terminal's settings come back when the program ends.
// Starts Drovin over `image` with the terminal side of a pseudo-terminal as
// its standard input, output and error; -1 when it cannot be started.
pid_t SpawnOnTerminal(int terminal, int master, const std::string& image) {
  pelmora::test::ChildStart start({kDrovin, image});
  for (int fd : {0, 1, 2}) start.Copy(terminal, fd);
  return start.Close(master).Spawn();
}

TEST(Drovin, QThroughATerminalEndsTheRun) {
  TempFolder folder;
  const std::string image = folder.Image("loop.bin", Assemble("loop: JMP loop"));
  const auto [master, terminal] = pelmora::test::OpenPseudoTerminal();
  ASSERT_GE(terminal, 0);
  termios before{};
  ASSERT_EQ(tcgetattr(terminal, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);

  const pid_t pid = SpawnOnTerminal(terminal, master, image);
  ASSERT_GT(pid, 0);

  // Presses `key` (none if 0) until `text` has appeared on the screen; a key
  // pressed before the prompt is ready is dropped with the keys typed ahead.
  std::string screen;
  std::vector<std::pair<int, std::string*>> sources = {{master, &screen}};
  auto pressUntil = [&](char key, const std::string& text, size_t from) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto nextPress = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (screen.find(text, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (key && std::chrono::steady_clock::now() > nextPress) {
        EXPECT_EQ(write(master, &key, 1), 1);
        nextPress += std::chrono::milliseconds(300);
      }
      if (!Drain(sources, 50)) return screen.find(text, from) != std::string::npos;
    }
    return true;
  };
  EXPECT_TRUE(pressUntil('\0', "press any key", 0));
  EXPECT_TRUE(pressUntil('x', "-- running...", 0));
  EXPECT_TRUE(pressUntil('q', "-- execution end!", 0));
  EXPECT_TRUE(pressUntil('y', "press any key", screen.find("-- execution end!")));
  int status = -1;
  for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) != pid; ++i) {
    const char key = 'z';
    EXPECT_EQ(write(master, &key, 1), 1);
    usleep(100000);
  }
  if (!WIFEXITED(status)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(screen.find("illegal"), std::string::npos);

  termios after{};
  ASSERT_EQ(tcgetattr(terminal, &after), 0);
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO));
  close(terminal);
  close(master);
}

// A terminating signal still gives the terminal its settings back.
TEST(Drovin, TerminalIsRestoredWhenKilledBySignal) {
  TempFolder folder;
  const std::string image = folder.Image("loop.bin", Assemble("loop: JMP loop"));
  const auto [master, terminal] = pelmora::test::OpenPseudoTerminal();
  ASSERT_GE(terminal, 0);
  const pid_t pid = SpawnOnTerminal(terminal, master, image);
  ASSERT_GT(pid, 0);

  std::string screen;
  std::vector<std::pair<int, std::string*>> sources = {{master, &screen}};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (screen.find("press any key") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    Drain(sources, 50);
  termios raw{};
  ASSERT_EQ(tcgetattr(terminal, &raw), 0);
  EXPECT_FALSE(raw.c_lflag & ICANON);  // waiting for a key in raw mode
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  termios after{};
  ASSERT_EQ(tcgetattr(terminal, &after), 0);
  EXPECT_TRUE(after.c_lflag & ICANON);
  EXPECT_TRUE(after.c_lflag & ECHO);
  close(terminal);
  close(master);
}

}  // namespace
}  // namespace drovin::test
