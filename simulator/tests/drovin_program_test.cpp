// The Drovin program as a user meets it: its output, its messages, its exit
// code, keys through a pipe and through a real terminal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "simulator/tests/vm_assembler.h"
#include "test_support/child_process.h"
#include "test_support/scratch_folder.h"

namespace drovin::test {
namespace {

const std::string kDrovin = std::string(PELMORA_TOOLCHAIN_DIR) + "/Drovin";
const std::string kKeelo = std::string(PELMORA_TOOLCHAIN_DIR) + "/Keelo";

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

// Builds `source` as NAME.c with Keelo in the folder; the path of its flash
// image, empty when the build failed.
std::string BuildProgram(const TempFolder& folder, const std::string& name,
                         const std::string& source) {
  folder.Write(name + ".c", source);
  pelmora::test::ChildStart keelo({kKeelo, "-o", name + ".kobj", name + ".c"});
  keelo.In(folder.Path()).WriteTo(1, folder.Path() + "/keelo.out");
  keelo.WriteTo(2, folder.Path() + "/keelo.err");
  if (pelmora::test::RunForExitCode(keelo, 60000) != 0) return "";
  return folder.Path() + "/" + name + ".bin";
}

// A program that reads the keys without end, as a module program polls its
// inputs; it shows on the serial line each look that found a key down.
constexpr const char* kKeyPolling =
    "int main(void) { unsigned k; for (;;) { k = _GetInputStrong(0xF);"
    " if (k != 0xF) _Send232H4(k); _DelayMilliSecs(50); } return 0; }\n";
// A program that echoes each key it waits for.
constexpr const char* kKeyEcho = "int main(void) { for (;;) _Put232(_Wait232()); return 0; }\n";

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

// A FIFO in the folder; its path.
std::string Fifo(const TempFolder& folder, const std::string& name) {
  const std::string path = folder.Path() + "/" + name;
  EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
  return path;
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
      // Not regular files: a device that never ends, a pipe without a
      // writer (which must not be waited for).
      {"/dev/zero", "cannot open file: /dev/zero\n"},
      {Fifo(folder, "pipe.bin"), "cannot open file: " + folder.Path() + "/pipe.bin\n"},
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

// An image far larger than memory (a sparse file of 1 TB) is read only as
// far as the code space goes, 0x30000 bytes.
TEST(Drovin, AHugeImageIsReadOnlyAsFarAsTheCode) {
  TempFolder folder;
  std::vector<uint8_t> code = Assemble("CONST 5 | DROP | CADDR 0xFFFE | CALL");
  code.resize(0x10000, 0xFF);
  const std::string image = folder.Image("huge.bin", code);
  ASSERT_EQ(truncate(image.c_str(), 1LL << 40), 0);
  const Outcome r = RunDrovin({image}, "");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, std::string("-- decoding...\n"
                               "ProgSize = 65536\n"
                               "    0: CONST   5\n"
                               "    3: DROP    \n"
                               "    4: CADDR   65534\n"
                               "    7: CALL    \n"
                               "\n-- decoding end!\n\n") +
                       kPrompt + "-- running...\n\n\n\n-- execution end!\n\n" + kPrompt);
}

// An endless loop; the first key answers the listing's prompt, Q ends the run
// also behind other keys.
TEST(Drovin, QThroughAPipeEndsTheRun) {
  TempFolder folder;
  const std::string image = folder.Image("loop.bin", Assemble("loop: JMP loop"));
  for (const char* keys : {"xQ", "\nxQ", "\nxaQ", "\nabc\nq"}) {
    const Outcome r = RunDrovin({image}, keys);
    EXPECT_EQ(r.exitCode, 0) << keys;
    EXPECT_EQ(r.err, "") << keys;
    const std::string tail = std::string("-- running...\n\n\n\n-- execution end!\n\n") + kPrompt;
    ASSERT_GE(r.out.size(), tail.size()) << keys;
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << keys;
  }
}

// A program that reads the keys: the keys before the Q reach it, in order,
// and the Q ends it, never read as a key.
TEST(Drovin, QThroughAPipeEndsAProgramThatReadsTheKeys) {
  TempFolder folder;
  struct Case {
    const char* source;
    std::string keys, shown;  // the keys after the listing's, what the serial line shows
  };
  const Case cases[] = {
      {kKeyPolling, "Q", ""},              // at once
      {kKeyPolling, "xyz\nQ", ""},         // no key of the inputs first
      {kKeyPolling, "A\n\nC\nq", "E B "},  // A, no key, C
      {kKeyPolling, "A\nCQ", "E "},        // the look that meets the Q ends the run
      {kKeyEcho, "abQcd", "ab"},
  };
  for (const Case& c : cases) {
    const std::string image = BuildProgram(folder, "keys", c.source);
    ASSERT_FALSE(image.empty()) << c.source;
    const Outcome r = RunDrovin({image}, "\n" + c.keys);
    EXPECT_EQ(r.exitCode, 0) << c.keys;
    EXPECT_EQ(r.err, "") << c.keys;
    const size_t start = r.out.find("-- running...\n");
    const size_t end = r.out.find("\n-- execution end!\n\n");
    ASSERT_NE(end, std::string::npos) << c.keys;
    ASSERT_LT(start, end) << c.keys;
    std::string shown;  // the run's output without the trace lines
    std::istringstream run(r.out.substr(start, end - start));
    for (std::string line; std::getline(run, line);) {
      const size_t trace = line.find("drovin::");
      shown += line.substr(0, trace);
    }
    EXPECT_EQ(shown, "-- running..." + c.shown) << c.keys;
    EXPECT_EQ(r.out.substr(end), std::string("\n-- execution end!\n\n") + kPrompt) << c.keys;
  }
}

// Drovin over an image with the terminal side of a pseudo-terminal as its
// standard input, output and error: keys pressed on the other side, the
// screen read from there. A program still running at the end is killed.
class TerminalRun {
 public:
  explicit TerminalRun(const std::string& image) {
    const auto [master, terminal] = pelmora::test::OpenPseudoTerminal();
    master_ = master, terminal_ = terminal;
    if (terminal_ < 0 || tcgetattr(terminal_, &before_) != 0) return;
    pelmora::test::ChildStart start({kDrovin, image});
    for (int fd : {0, 1, 2}) start.Copy(terminal_, fd);
    pid_ = start.Close(master_).Spawn();
  }
  ~TerminalRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (terminal_ >= 0) close(terminal_);
    if (master_ >= 0) close(master_);
  }
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  bool Started() const { return pid_ > 0; }
  int Terminal() const { return terminal_; }
  // The terminal's settings before the program started.
  const termios& SettingsBefore() const { return before_; }
  const std::string& Screen() const { return screen_; }

  void Press(char key) { EXPECT_EQ(write(master_, &key, 1), 1); }

  // Sends the signal and waits for the end; the wait status.
  int Signal(int signal) {
    int status = 0;
    kill(pid_, signal);
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

  // Presses `key` (none if 0) until `text` has appeared on the screen from
  // `from` on; false when it has not within `limit`. A key pressed before a
  // prompt is ready is dropped with the keys typed ahead, so it is pressed
  // again now and then.
  bool PressUntil(char key, const std::string& text, size_t from = 0,
                  std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::vector<std::pair<int, std::string*>> sources = {{master_, &screen_}};
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto nextPress = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (screen_.find(text, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (key && std::chrono::steady_clock::now() > nextPress) {
        Press(key);
        nextPress += std::chrono::milliseconds(300);
      }
      if (!Drain(sources, 50)) return screen_.find(text, from) != std::string::npos;
    }
    return true;
  }

  // Presses keys until the program has ended (10 s at most); its exit code,
  // -1 when it did not exit.
  int PressUntilExit() {
    int status = -1;
    for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) != pid_; ++i) {
      Press('z');
      usleep(100000);
    }
    if (!WIFEXITED(status)) return -1;
    pid_ = -1;
    return WEXITSTATUS(status);
  }

 private:
  int master_ = -1, terminal_ = -1;
  termios before_{};
  pid_t pid_ = -1;
  std::string screen_;
};

// The same through a pseudo-terminal: raw keys without Enter, and the
// terminal's settings come back when the program ends.
TEST(Drovin, QThroughATerminalEndsTheRun) {
  TempFolder folder;
  TerminalRun run(folder.Image("loop.bin", Assemble("loop: JMP loop")));
  ASSERT_TRUE(run.Started());
  const termios& before = run.SettingsBefore();
  ASSERT_TRUE(before.c_lflag & ICANON);

  EXPECT_TRUE(run.PressUntil('\0', "press any key"));
  EXPECT_TRUE(run.PressUntil('x', "-- running..."));
  EXPECT_TRUE(run.PressUntil('q', "-- execution end!"));
  EXPECT_TRUE(run.PressUntil('y', "press any key", run.Screen().find("-- execution end!")));
  EXPECT_EQ(run.PressUntilExit(), 0);
  EXPECT_EQ(run.Screen().find("illegal"), std::string::npos);

  termios after{};
  ASSERT_EQ(tcgetattr(run.Terminal(), &after), 0);
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO));
}

// Q ends an endless loop within a second, whatever shape the compiled loop
// takes: one that passes a branch or a call, and one that does not (its back
// jump lands on a step or an assignment).
TEST(Drovin, QEndsEveryShapeOfEndlessLoop) {
  const char* const bodies[] = {
      "int i = 0; for (;;) i++;",
      "int i = 0; for (;;) i--;",
      "int i = 0; for (;;) i = i + 1;",
      "for (;;) g++;",
      "int i = 0, k = 2; for (;;) i += k;",
      "long x = 0; for (;;) x += 3;",
      "int i = 1; for (;;) g = i * 3;",
      "int i = 0; for (;;) a[i] = 5;",
      "int i = 0, j = 0; for (;;) { i++; j = i; }",
      "int i = 0; again: i++; goto again;",
      "for (;;);",
      "int i = 0; while (1) i++;",
      "int i = 0; do i++; while (1);",
      "int i = 0, k = 0; while (k < 10) i++;",
      "int k = 0; do g++; while (k < 10);",
      "int i = 0, k = 0; while (s[k]) i += k;",
      "int i; for (i = 0; i != 1; i += 2);",
      "int i, k = 2; for (i = 0; i != 1; i += k);",
      "int i; for (i = 0; i != 1; i++) i++;",
      "int i = 0; for (;;) i = f(i);",
  };
  TempFolder folder;
  for (const char* body : bodies) {
    const std::string image = BuildProgram(folder, "loop",
                                           std::string("int g; int a[4]; char s[4] = \"ab\";\n"
                                                       "int f(int x) { return x + 1; }\n"
                                                       "int main(void) { ") +
                                               body + " return 0; }\n");
    ASSERT_FALSE(image.empty()) << body;

    TerminalRun run(image);
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.PressUntil('x', "-- running...")) << body;
    const auto pressed = std::chrono::steady_clock::now();
    run.Press('q');
    const bool ended = run.PressUntil('\0', "-- execution end!", 0, std::chrono::seconds(5));
    EXPECT_TRUE(ended) << body;
    if (!ended) continue;  // killed with the run
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(1)) << body;
    EXPECT_EQ(run.PressUntilExit(), 0) << body;
  }
}

// At a terminal: Q ends a program that reads the keys, and a plain loop
// after other keys; the keys the program reads reach it.
TEST(Drovin, QThroughATerminalEndsAProgramThatReadsTheKeys) {
  TempFolder folder;
  for (const char* source : {kKeyPolling, kKeyEcho}) {
    const std::string image = BuildProgram(folder, "keys", source);
    ASSERT_FALSE(image.empty()) << source;
    TerminalRun run(image);
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.PressUntil('x', "-- running...")) << source;
    const size_t running = run.Screen().find("-- running...");
    // A, shown by the polling program as E (bit 0 down), by the echo as A.
    EXPECT_TRUE(run.PressUntil('A', source == kKeyPolling ? "\nE " : "A", running + 13)) << source;
    run.Press('q');
    EXPECT_TRUE(run.PressUntil('\0', "-- execution end!", running)) << source;
    EXPECT_EQ(run.PressUntilExit(), 0) << source;
  }
}

TEST(Drovin, QThroughATerminalEndsALoopAfterOtherKeys) {
  TempFolder folder;
  TerminalRun run(folder.Image("loop.bin", Assemble("loop: JMP loop")));
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.PressUntil('x', "-- running..."));
  for (char key : std::string("abcdef")) run.Press(key);
  run.Press('q');
  EXPECT_TRUE(run.PressUntil('\0', "-- execution end!"));
  EXPECT_EQ(run.PressUntilExit(), 0);
}

// A terminating signal still gives the terminal its settings back.
TEST(Drovin, TerminalIsRestoredWhenKilledBySignal) {
  TempFolder folder;
  TerminalRun run(folder.Image("loop.bin", Assemble("loop: JMP loop")));
  ASSERT_TRUE(run.Started());
  EXPECT_TRUE(run.PressUntil('\0', "press any key"));
  termios raw{};
  ASSERT_EQ(tcgetattr(run.Terminal(), &raw), 0);
  EXPECT_FALSE(raw.c_lflag & ICANON);  // waiting for a key in raw mode
  const int status = run.Signal(SIGTERM);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  termios after{};
  ASSERT_EQ(tcgetattr(run.Terminal(), &after), 0);
  EXPECT_TRUE(after.c_lflag & ICANON);
  EXPECT_TRUE(after.c_lflag & ECHO);
}

}  // namespace
}  // namespace drovin::test
