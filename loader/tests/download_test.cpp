// Downloads against the bootloader emulator on a pseudo-terminal pair.
#include "loader/download.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bootloader_emulator.h"
#include "loader/open_link.h"
#include "loader/serial.h"
#include "test_support.h"

using namespace quarlet;

namespace {

using loader_test::ScratchFolder;

LoaderTimings FastTimings() {
  LoaderTimings t;
  t.linkTimeoutMs = 250;
  t.eraseTimeoutMs = 300;
  t.programTimeoutMs = 300;
  t.readTimeoutMs = 300;
  t.entryPauseMs = 1;
  t.linePauseMs = 1;
  return t;
}

// The port opened in raw mode, as a descriptor handed to the loader would be;
// -1 when it cannot be opened.
int OpenRaw(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return fd;
  termios raw{};
  tcgetattr(fd, &raw);
  cfmakeraw(&raw);
  tcsetattr(fd, TCSANOW, &raw);
  return fd;
}

void Mark(FlashImage& image, uint32_t address) {
  image.sectors[address / kSectorSize] = kSectorUsed;
}

// A user program: a block of zeros (sent as one fill byte), a block of 255
// zeros and a 0x01 (sent whole), and the version 1.02 at 0x2FFF0.
FlashImage UserProgram(uint8_t major = 1, uint8_t minor = 2) {
  FlashImage image;
  std::fill(image.program.begin() + 0x20000, image.program.begin() + 0x20200, 0x00);
  image.program[0x201FF] = 0x01;
  image.program[0x2FFF0] = major;
  image.program[0x2FFF1] = minor;
  Mark(image, 0x20000);
  Mark(image, 0x2F000);
  return image;
}

// "\rStep xxxxx : n%" for each address, as the download prints them.
std::string ProgressLine(const char* step, const std::vector<uint32_t>& addresses,
                         size_t stopAfter = SIZE_MAX) {
  std::string text;
  char buffer[64];
  for (size_t i = 0; i < addresses.size() && i <= stopAfter; ++i) {
    std::snprintf(buffer, sizeof buffer, "\r%s %05X ", step, addresses[i]);
    text += buffer;
    if (i == stopAfter) break;
    std::snprintf(buffer, sizeof buffer, ": %d%%",
                  static_cast<int>(100 * (i + 1) / addresses.size()));
    text += buffer;
  }
  return text + "\n";
}

std::vector<uint32_t> BlocksOf(std::initializer_list<uint32_t> sectors) {
  std::vector<uint32_t> blocks;
  for (uint32_t s : sectors)
    for (uint32_t b = s; b < s + kSectorSize; b += kBlockSize) blocks.push_back(b);
  return blocks;
}

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(pty.path.empty());
    settings.timings = FastTimings();
    settings.sysfsRoot = tmp.Path();  // no ports known: the pseudo-terminal is kind 0
  }
  void TearDown() override { emulator.reset(); }
  void Start(const EmulatorConfig& config = {}) {
    emulator = std::make_unique<BootloaderEmulator>(master, config);
  }

  int Download(const FlashImage& image, const std::string& port = "") {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int result = DownloadUserProgram(port.empty() ? slavePath : port, image, settings);
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    emulator->Stop();
    return result;
  }

  std::string Opening() const { return "Open port '" + slavePath + "'...\n"; }

  ScratchFolder tmp;
  loader_test::PortPair pty;
  int& master = pty.master;
  int& slave = pty.slave;
  const std::string& slavePath = pty.path;
  DownloadSettings settings;
  std::unique_ptr<BootloaderEmulator> emulator;
  std::string out, err;
};

const char kIdentified[] =
    "Enter bootloader...\nIdentification...\nFound Pelmora module...\nFound code flash BF4A...\n";

// What follows the identification when there is nothing to program.
const char kNothingToProgram[] =
    "Switch to high speed...\nFound 0 sectors to be erased...\n\n"
    "Found 0 blocks to be programmed...\n\nSwitch to low speed...\n\n";

// A user program's records for version 1.02 (0x20000: 01 02 03 04), without
// and with the end-of-file record.
const std::string kUserRecords = ":020000040002F8\n:0400000001020304F2\n:02FFF00001020C\n";
const std::string kUserHex = kUserRecords + ":00000001FF\n";

// Adds to `seen` what the pipe holds within a tenth of a second; false at its
// end.
bool ReadWhatCame(int fd, std::string& seen) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 100) <= 0) return true;
  char buffer[256];
  ssize_t n = read(fd, buffer, sizeof buffer);
  if (n <= 0) return false;
  seen.append(buffer, static_cast<size_t>(n));
  return true;
}

TEST_F(DownloadTest, WritesTheImageWithProgressLines) {
  Start();
  FlashImage image = UserProgram();
  ASSERT_EQ(Download(image), 0) << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(out, Opening() + kIdentified +
                     "User program matches firmware version (1.02)\n"
                     "Switch to high speed...\n"
                     "Found 2 sectors to be erased...\n" +
                     ProgressLine("Erase sector", {0x20000, 0x2F000}) +
                     "Found 3 blocks to be programmed...\n" +
                     ProgressLine("Program block", {0x20000, 0x20100, 0x2FF00}) +
                     "Switch to low speed...\n" +
                     ProgressLine("Verify block", BlocksOf({0x20000, 0x2F000})));
  EXPECT_TRUE(std::equal(image.program.begin() + 0x20000, image.program.begin() + 0x30000,
                         emulator->flash.begin() + 0x20000));
  EXPECT_EQ(emulator->erased, (std::vector<uint32_t>{0x20000, 0x2F000}));
  ASSERT_EQ(emulator->programmed.size(), 3u);
  EXPECT_EQ(emulator->programmed[0].fill, 1);  // 256 zeros go out as one byte
  EXPECT_EQ(emulator->programmed[0].bytesSent, 1u);
  EXPECT_EQ(emulator->programmed[1].fill, 0);  // one byte differs: sent whole
  EXPECT_EQ(emulator->programmed[1].bytesSent, 256u);
  EXPECT_EQ(emulator->readBack, BlocksOf({0x20000, 0x2F000}));
  // An ordinary port: no adapter commands, no speed change, 57600 throughout.
  EXPECT_TRUE(emulator->adapterCommands.empty());
  EXPECT_TRUE(emulator->speedCodes.empty());
  for (uint32_t speed : emulator->speedsWhileWriting) EXPECT_EQ(speed, 57600u);
  for (uint32_t speed : emulator->speedsWhileReading) EXPECT_EQ(speed, 57600u);
  // The port was closed: another open of it succeeds.
  CSerial again;
  EXPECT_EQ(again.Open(slavePath.c_str(), 0, 0, true, false), 0u);
}

TEST_F(DownloadTest, RetriesTheEntryAndReportsEachRetry) {
  EmulatorConfig config;
  config.entryFailures = 2;
  Start(config);
  ASSERT_EQ(Download(UserProgram()), 0) << err;
  std::string expected =
      Opening() +
      "Enter bootloader...\n\rRetry attempt 1\rRetry attempt 2\nIdentification...\n"
      "Found Pelmora module...\n";
  EXPECT_EQ(out.substr(0, expected.size()), expected);
}

TEST_F(DownloadTest, SilentModuleIsTriedElevenTimes) {
  EmulatorConfig config;
  config.silent = true;
  Start(config);
  settings.timings.linkTimeoutMs = 50;  // nothing comes anyway
  EXPECT_EQ(Download(UserProgram()), 11);
  std::string expected = Opening() + "Enter bootloader...\n";
  for (int i = 1; i <= 10; ++i) expected += "\rRetry attempt " + std::to_string(i);
  EXPECT_EQ(out, expected + "\n");
  EXPECT_EQ(err, "Error: cannot enter bootloader\n");
}

TEST_F(DownloadTest, FailuresGiveTheirNumberedResult) {
  struct Case {
    const char* name;
    void (*configure)(EmulatorConfig&);
    uint8_t imageMinor;
    int code;
    const char* err;
    const char* outEnd;
  } const cases[] = {
      {"device", [](EmulatorConfig& c) { c.id2 = 0x80; }, 2, 13, "Error: unknown target device\n",
       "Identification...\n"},
      {"flash", [](EmulatorConfig& c) { c.flashStatus = 0; }, 2, 14,
       "Error: unknown target flash\n", "Found Pelmora module...\n"},
      {"version", [](EmulatorConfig&) {}, 3, 18,
       "Error: firmware version mismatch (found 1.02, expected 1.03)\n",
       "Found code flash BF4A...\n"},
      {"version unread", [](EmulatorConfig& c) { c.versionReadFails = true; }, 2, 18,
       "Error: firmware version mismatch (found FF.FF, expected 1.02)\n",
       "Found code flash BF4A...\n"},
      {"erase", [](EmulatorConfig& c) { c.failEraseAt = 0x2F000; }, 2, 15,
       "Error: failed erasing sector\n", "\rErase sector 20000 : 50%\rErase sector 2F000 \n"},
      {"program", [](EmulatorConfig& c) { c.failProgramAt = 0x20100; }, 2, 16,
       "Error: failed programming block\n", "\rProgram block 20000 : 33%\rProgram block 20100 \n"},
      {"verify", [](EmulatorConfig& c) { c.corruptReadAt = 0x20100; }, 2, 17,
       "Error: failed verifying block\n", "\rVerify block 20000 : 3%\rVerify block 20100 : 6%\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmulatorConfig config;
    c.configure(config);
    Start(config);
    EXPECT_EQ(Download(UserProgram(1, c.imageMinor)), c.code);
    EXPECT_EQ(err, c.err);
    std::string end = c.outEnd;
    EXPECT_EQ(out.substr(out.size() - std::min(out.size(), end.size())), end);
    emulator.reset();
    tcflush(master, TCIOFLUSH);
  }
}

TEST_F(DownloadTest, ResourceOnlyImageSkipsTheVersionCheck) {
  Start();
  FlashImage image;
  image.program[0x30005] = 0x77;
  Mark(image, 0x30000);
  ASSERT_EQ(Download(image), 0) << err;
  EXPECT_EQ(out.find("User program matches"), std::string::npos);
  EXPECT_EQ(emulator->flash[0x30005], 0x77);
}

TEST_F(DownloadTest, EmptyImageDoesNothingAndSucceeds) {
  Start();
  ASSERT_EQ(Download(FlashImage{}), 0) << err;
  EXPECT_EQ(out, Opening() + kIdentified + kNothingToProgram);
  EXPECT_TRUE(emulator->erased.empty());
  EXPECT_TRUE(emulator->programmed.empty());
}

TEST_F(DownloadTest, InheritedDescriptorIsTakenOverAndClosed) {
  Start();
  int fd = OpenRaw(slavePath);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(Download(UserProgram(), ":" + std::to_string(fd)), 0) << err;
  EXPECT_EQ(out.rfind(kIdentified, 0), 0u);  // no "Open port" line
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);         // the loader closed it
}

// The settings of a terminal and the status flags of its open file.
struct LineState {
  termios settings{};
  int flags = -1;
};

LineState StateOf(int fd) {
  LineState state;
  EXPECT_EQ(tcgetattr(fd, &state.settings), 0);
  state.flags = fcntl(fd, F_GETFL);
  return state;
}

void ExpectSameState(const LineState& before, const LineState& after, const std::string& what) {
  const termios &a = before.settings, &b = after.settings;
  EXPECT_EQ(a.c_iflag, b.c_iflag) << what;
  EXPECT_EQ(a.c_oflag, b.c_oflag) << what;
  EXPECT_EQ(a.c_cflag, b.c_cflag) << what;
  EXPECT_EQ(a.c_lflag, b.c_lflag) << what;
  EXPECT_EQ(a.c_line, b.c_line) << what;
  EXPECT_EQ(0, std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc)) << what;
  EXPECT_EQ(cfgetispeed(&a), cfgetispeed(&b)) << what;
  EXPECT_EQ(cfgetospeed(&a), cfgetospeed(&b)) << what;
  EXPECT_EQ(before.flags, after.flags) << what;
}

// The port in the terminal's default mode (line editing, echo, character
// mapping) at 19200 baud with two stop bits, as a caller may hand it over. A
// pseudo-terminal keeps the speed and the stop bits (it forces 8 data bits
// without parity); MakeBinary's own test covers the rest of the framing.
void SetCallersMode(int slave) {
  termios t{};
  EXPECT_EQ(tcgetattr(slave, &t), 0);
  EXPECT_TRUE(t.c_lflag & ICANON);  // as openpty left it
  cfsetispeed(&t, B19200);
  cfsetospeed(&t, B19200);
  t.c_cflag |= CSTOPB;
  EXPECT_EQ(tcsetattr(slave, TCSANOW, &t), 0);
}

// An inherited descriptor is made binary for the download, its speed and
// framing as they were; afterwards the caller, who owns it, finds it as it
// was.
TEST_F(DownloadTest, InheritedDescriptorIsBinaryForTheDownloadAndGivenBack) {
  Start();
  int fd = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  const int keep = dup(fd);  // the caller's own copy
  SetCallersMode(slave);
  const LineState before = StateOf(keep);
  ASSERT_EQ(Download(UserProgram(), ":" + std::to_string(fd)), 0) << err;
  EXPECT_EQ(out.rfind(kIdentified, 0), 0u) << out;
  EXPECT_EQ(emulator->flash[0x201FF], 0x01);

  const termios& during = emulator->settingsAtEntry;
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(during.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON), 0u);
  EXPECT_EQ(during.c_oflag & OPOST, 0u);
  EXPECT_EQ(cfgetospeed(&during), B19200);
  EXPECT_EQ(cfgetispeed(&during), B19200);
  EXPECT_EQ(during.c_cflag & CSTOPB, static_cast<tcflag_t>(CSTOPB));
  ExpectSameState(before, StateOf(keep), "after the download");
  close(keep);
}

// The Quarlet program on an inherited descriptor gives it back as it was,
// whether it succeeds, fails or is stopped by a signal.
TEST_F(DownloadTest, QuarletGivesTheInheritedPortBackOnEveryExit) {
  const std::string hex = tmp.Write("user.hex", kUserHex);
  struct Case {
    const char* what;
    EmulatorConfig config;
    int status;  // -1: stopped by SIGTERM while it tries to enter
  };
  EmulatorConfig unknown, silent;
  unknown.id2 = 0x10;
  silent.silent = true;
  const Case cases[] = {
      {"success", {}, 0}, {"unknown device", unknown, 13}, {"signal", silent, -1}};
  for (const Case& c : cases) {
    Start(c.config);
    int fd = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    SetCallersMode(slave);
    const LineState before = StateOf(fd);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pelmora::test::ChildStart child({loader_test::QuarletPath(), "-p", ":7", "-c", hex});
    // In this order, whatever numbers the test's descriptors have.
    child.Close(pipeFds[0]).Copy(pipeFds[1], 1).Copy(fd, 7);
    const pid_t pid = child.Spawn();
    ASSERT_GT(pid, 0);
    close(pipeFds[1]);
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      if (c.status < 0 && seen.find("Enter bootloader...") != std::string::npos) {
        kill(pid, SIGTERM);
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) break;
      if (!ReadWhatCame(pipeFds[0], seen)) break;
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() > deadline)
      kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    close(pipeFds[0]);
    emulator->Stop();
    if (c.status < 0)
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << c.what;
    else
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << c.what << " " << seen;
    ExpectSameState(before, StateOf(fd), c.what);
    close(fd);
  }
}

// The module's own adapter: DTR and the line speed, behind the link.
class AdapterLink : public SerialLink {
 public:
  AdapterLink(CSerial& serial, BootloaderEmulator& emulator)
      : SerialLink(serial), m_emulator(emulator) {}
  int AdapterKind() override { return kAdapterModule; }
  bool SetDtr(bool raised) override {
    dtr.push_back(raised);
    m_emulator.SetDtr(raised);
    return true;
  }
  std::vector<bool> dtr;

 private:
  BootloaderEmulator& m_emulator;
};

TEST_F(DownloadTest, ModuleAdapterResetsSwitchesSpeedAndRestarts) {
  Start();
  CSerial serial;
  serial.SetReadTimeoutMs(settings.timings.linkTimeoutMs);
  testing::internal::CaptureStdout();
  ASSERT_EQ(OpenLink(slavePath, serial, settings.sysfsRoot), 0);
  AdapterLink link(serial, *emulator);
  FlashImage image = UserProgram();
  int result = DownloadOverLink(link, image, settings.timings);
  testing::internal::GetCapturedStdout();
  emulator->Stop();
  ASSERT_EQ(result, 0);
  EXPECT_EQ(emulator->adapterCommands, (std::vector<uint8_t>{0x31, 0x32, 0x33}));
  EXPECT_EQ(link.dtr, (std::vector<bool>{false, true, false, true}));
  EXPECT_TRUE(emulator->restarted);
  EXPECT_EQ(emulator->speedCodes, (std::vector<uint8_t>{0, 1}));
  for (uint32_t speed : emulator->speedsWhileWriting) EXPECT_EQ(speed, 230400u);
  for (uint32_t speed : emulator->speedsWhileReading) EXPECT_EQ(speed, 115200u);
  EXPECT_EQ(serial.GetBaudRate(), 115200);
}

TEST_F(DownloadTest, RefusedSpeedChangeIsCodeTwelve) {
  EmulatorConfig config;
  config.speedRefused = true;
  Start(config);
  CSerial serial;
  serial.SetReadTimeoutMs(settings.timings.linkTimeoutMs);
  testing::internal::CaptureStdout();
  ASSERT_EQ(OpenLink(slavePath, serial, settings.sysfsRoot), 0);
  AdapterLink link(serial, *emulator);
  testing::internal::CaptureStderr();
  int result = DownloadOverLink(link, UserProgram(), settings.timings);
  std::string errors = testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, 12);
  EXPECT_EQ(errors, "Error: high speed failed\n");
  EXPECT_TRUE(emulator->erased.empty());
}

// The program itself, on a named port and on an inherited descriptor.
TEST_F(DownloadTest, QuarletDownloadsAHexFile) {
  Start();
  std::string hex = tmp.Write("user.hex", kUserHex);
  auto run = loader_test::RunProgram({loader_test::QuarletPath(), "-p", slavePath, "-c", hex});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(
      run.out.rfind(Opening() + kIdentified + "User program matches firmware version (1.02)\n", 0),
      0u)
      << run.out;
  int fd = OpenRaw(slavePath);
  ASSERT_GE(fd, 0);
  run = loader_test::RunProgram({loader_test::QuarletPath(), "-p", ":7", "-c", hex}, fd, 7);
  close(fd);
  emulator->Stop();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind(kIdentified, 0), 0u) << run.out;
  EXPECT_EQ(emulator->flash[0x20002], 0x03);
  EXPECT_EQ(emulator->entries, 2);
}

// A file that holds no whole HEX file is refused before the port is opened;
// a file of only an end record, or with data after its end record, downloads.
TEST_F(DownloadTest, QuarletOpensThePortOnlyForAWholeHexFile) {
  Start();
  const std::string binary =
      loader_test::ReadWhole(PELMORA_SOURCE_DIR "/simulator/tests/squares_image.bin");
  ASSERT_FALSE(binary.empty());
  const int binaryLines =
      static_cast<int>(std::count(binary.begin(), binary.end(), '\n')) + (binary.back() != '\n');
  struct Refused {
    const char* what;
    std::string text;
    int line;
  } const refused[] = {
      {"binary image", binary, binaryLines + 1},
      {"empty file", "", 1},
      {"text file", "Pelmora\nno records here\n", 3},
      {"HEX without its end record", kUserRecords, 4},
  };
  for (const Refused& c : refused) {
    const std::string file = tmp.Write("user.hex", c.text);
    auto run = loader_test::RunProgram({loader_test::QuarletPath(), "-p", slavePath, "-c", file});
    EXPECT_EQ(run.status, 6) << c.what;
    EXPECT_EQ(run.err, "Error: unexpected format at line " + std::to_string(c.line) +
                           " in input file (" + file + ")\n")
        << c.what;
    EXPECT_EQ(run.out, "") << c.what;  // not even "Open port"
  }
  EXPECT_EQ(emulator->entries, 0);

  auto run = loader_test::RunProgram(
      {loader_test::QuarletPath(), "-p", slavePath, "-c", tmp.Write("end.hex", ":00000001FF\n")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, Opening() + kIdentified + kNothingToProgram);
  EXPECT_EQ(emulator->entries, 1);

  run = loader_test::RunProgram({loader_test::QuarletPath(), "-p", slavePath, "-c",
                                 tmp.Write("after.hex", ":00000001FF\n" + kUserRecords)});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(
      run.out.rfind(Opening() + kIdentified + "User program matches firmware version (1.02)\n", 0),
      0u)
      << run.out;
  emulator->Stop();
  EXPECT_EQ(emulator->entries, 2);
  EXPECT_EQ(emulator->flash[0x20002], 0x03);
  EXPECT_EQ(emulator->erased, (std::vector<uint32_t>{0x20000, 0x2F000}));
}

// A byte-order mark before the first record, as an editor may save the file,
// changes nothing: the same sectors are programmed. A record that lost its
// ":" is refused before the port is opened, never skipped.
TEST_F(DownloadTest, QuarletReadsRecordsNotLineShapes) {
  Start();
  const std::string marked = tmp.Write("marked.hex", "\xEF\xBB\xBF" + kUserHex);
  auto run = loader_test::RunProgram({loader_test::QuarletPath(), "-p", slavePath, "-c", marked});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(emulator->erased, (std::vector<uint32_t>{0x20000, 0x2F000}));
  EXPECT_EQ(emulator->flash[0x20002], 0x03);
  EXPECT_EQ(emulator->entries, 1);

  const std::string lost =
      tmp.Write("lost.hex", ":020000040002F8\n0400000001020304F2\n:02FFF00001020C\n:00000001FF\n");
  run = loader_test::RunProgram({loader_test::QuarletPath(), "-p", slavePath, "-c", lost});
  emulator->Stop();
  EXPECT_EQ(run.status, 6);
  EXPECT_EQ(run.err, "Error: unexpected format at line 2 in input file (" + lost + ")\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(emulator->entries, 1);
}

// A parent reading through a pipe sees each progress line while the loader
// still runs (the module here never answers, so the loader keeps retrying).
TEST_F(DownloadTest, ProgressReachesAPipeAtOnce) {
  EmulatorConfig config;
  config.silent = true;
  Start(config);
  std::string hex = tmp.Write("user.hex", ":0100000001FE\n:00000001FF\n");
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  pelmora::test::ChildStart child({loader_test::QuarletPath(), "-p", slavePath, "-c", hex});
  child.Copy(pipeFds[1], 1).Close(pipeFds[0]);
  const pid_t pid = child.Spawn();
  ASSERT_GT(pid, 0);
  close(pipeFds[1]);
  std::string seen;
  const std::string expected = Opening() + "Enter bootloader...\n";
  auto start = std::chrono::steady_clock::now();
  while (seen.size() < expected.size() &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
    if (!ReadWhatCame(pipeFds[0], seen)) break;
  }
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0);  // still running
  kill(pid, SIGTERM);
  waitpid(pid, &status, 0);
  close(pipeFds[0]);
  EXPECT_EQ(seen.substr(0, expected.size()), expected);
}

}  // namespace
