// CSerial on pseudo-terminal pairs.
#include "loader/serial.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "loader/open_link.h"
#include "test_support.h"

using namespace quarlet;

namespace {

using Clock = std::chrono::steady_clock;

long ElapsedMs(Clock::time_point since) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// The test plays the remote device on the master side while `port` opens the slave side by its
// path.
class SerialTest : public ::testing::Test {
 protected:
  // A fatal failure here makes the framework skip the test's body, so no test runs without a
  // pseudo-terminal.
  void SetUp() override { ASSERT_FALSE(pty.path.empty()); }
  void TearDown() override { port.Close(); }
  void Send(const std::string& text) {
    ASSERT_EQ(write(master, text.data(), text.size()), (ssize_t)text.size());
  }
  // One read may return fewer bytes than asked, so the pieces are joined until `count` is reached.
  // The call blocks while bytes are missing; a shorter text comes back only when a read fails or
  // meets the end.
  std::string Received(size_t count) {
    std::string text(count, '\0');
    size_t got = 0;
    while (got < count) {
      ssize_t n = read(master, &text[got], count - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    return text.substr(0, got);
  }

  loader_test::PortPair pty;
  // These are references, so a test that sets `master` to -1 changes the pair itself and its
  // destructor skips that side. They must stay declared after `pty`, which they refer to.
  int& master = pty.master;
  int& slave = pty.slave;
  const std::string& path = pty.path;
  CSerial port;
};

TEST(SerialClosed, EveryOperationButCloseNeedsAPort) {
  CSerial port;
  EXPECT_EQ(port.Close(), 0u);
  // A getter has no room for an error code: the mask gives 0, the speed -1, and the reason is left
  // in LastError.
  EXPECT_EQ(port.GetEventMask(), 0u);
  EXPECT_EQ(port.LastError(), kSerialErrorInvalidHandle);
  EXPECT_EQ(port.GetBaudRate(), -1);
  EXPECT_EQ(port.LastError(), kSerialErrorInvalidHandle);
  char buffer[4];
  EXPECT_EQ(port.Read(buffer, 4, nullptr, kSerialInfinite), kSerialErrorInvalidHandle);
  EXPECT_EQ(port.Write("x", nullptr, kSerialInfinite), kSerialErrorInvalidHandle);
  EXPECT_EQ(port.SetHandshake(0), kSerialErrorInvalidHandle);
  EXPECT_EQ(port.Configure(9600, 8, kNoParity, kOneStopBit), kSerialErrorInvalidHandle);
  EXPECT_EQ(port.Open("/nonexistent/port", 0, 0, true, false), static_cast<uint32_t>(ENOENT));
  EXPECT_FALSE(port.IsOpen());
}

TEST_F(SerialTest, OpenIsExclusiveAndASecondOpenKeepsThePort) {
  ASSERT_EQ(port.Open(path.c_str(), 0, 0, true, false), 0u);
  EXPECT_EQ(port.GetEventMask(), kEvRxChar | kEvBreak | kEvErr);
  int fd = port.Fd();
  // The refusal must come before anything is changed: the port keeps the descriptor it had.
  EXPECT_EQ(port.Open(path.c_str(), 0, 0, true, false), kSerialErrorAlreadyInitialized);
  EXPECT_EQ(port.Fd(), fd);
  CSerial other;
  EXPECT_NE(other.Open(path.c_str(), 0, 0, true, false), 0u);
  EXPECT_FALSE(other.IsOpen());
  EXPECT_EQ(port.Close(), 0u);
  EXPECT_EQ(other.Open(path.c_str(), 0, 0, true, false), 0u);  // free again after Close
}

// Together the rows cover the data sizes 5 to 8, the five parities and both one and two stop bits.
const LineSettings kLineCases[] = {
    {57600, 8, kNoParity, kOneStopBit},    {115200, 7, kEvenParity, kTwoStopBits},
    {9600, 5, kOddParity, kOneStopBit},    {230400, 8, kMarkParity, kOneStopBit},
    {2400, 6, kSpaceParity, kTwoStopBits},
};

TEST(SerialLineSettings, EncodeAndDecodeAgree) {
  // The same structure serves all rows, so encoding must also clear what the row before has set:
  // after 7 bits, even parity and two stop bits come 5 bits, odd parity and one stop bit.
  termios t{};
  for (const LineSettings& c : kLineCases) {
    ASSERT_TRUE(EncodeLineSettings(t, c)) << c.baudRate;
    LineSettings back = DecodeLineSettings(t);
    EXPECT_EQ(back.baudRate, c.baudRate);
    EXPECT_EQ(back.dataBits, c.dataBits);
    EXPECT_EQ(back.parity, c.parity);
    EXPECT_EQ(back.stopBits, c.stopBits);
    EXPECT_EQ((t.c_iflag & INPCK) != 0, c.parity != kNoParity);  // parity checking
  }
  // Each row has one unacceptable value among good ones: the speed 12345, one and a half stop
  // bits, 9 data bits, parity 5.
  const LineSettings refused[] = {
      {12345, 8, 0, 0}, {9600, 8, 0, kOne5StopBits}, {9600, 9, 0, 0}, {9600, 8, 5, 0}};
  for (const LineSettings& c : refused) EXPECT_FALSE(EncodeLineSettings(t, c)) << c.baudRate;
}

// A terminal in its default mode becomes binary with its line settings kept.
TEST(SerialLineSettings, MakeBinaryKeepsSpeedAndFraming) {
  for (const LineSettings& c : kLineCases) {
    termios t{};
    // These input flags would spoil binary data: ICRNL turns 0x0D into 0x0A, ISTRIP cuts 0x91 down
    // to 0x11, and IXON swallows 0x11 and 0x13 as flow control.
    t.c_iflag = ICRNL | IXON | ISTRIP;
    t.c_oflag = OPOST | ONLCR;
    t.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
    ASSERT_TRUE(EncodeLineSettings(t, c));
    MakeBinary(t);
    LineSettings back = DecodeLineSettings(t);
    EXPECT_EQ(back.baudRate, c.baudRate);
    EXPECT_EQ(back.dataBits, c.dataBits);
    EXPECT_EQ(back.parity, c.parity);
    EXPECT_EQ(back.stopBits, c.stopBits);
    EXPECT_EQ((t.c_iflag & INPCK) != 0, c.parity != kNoParity);
    EXPECT_EQ(t.c_iflag & (ICRNL | IXON | ISTRIP), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    // CLOCAL makes the terminal ignore the modem's carrier line, and CREAD turns the receiver on.
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    // With VMIN 1 and VTIME 0 a blocking read returns as soon as one byte is there, and no timer
    // ends it.
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);
  }
}

// A pseudo-terminal keeps speed and stop bits (it forces 8 bits, no parity).
TEST_F(SerialTest, ConfigureReachesThePort) {
  ASSERT_EQ(port.Open(path.c_str(), 0, 0, false, false), 0u);
  ASSERT_EQ(port.Configure(115200, 8, kNoParity, kTwoStopBits), 0u);
  EXPECT_EQ(port.GetBaudRate(), 115200);
  EXPECT_EQ(port.GetStopBits(), kTwoStopBits);
  EXPECT_EQ(port.GetDataBits(), 8);
  EXPECT_EQ(port.GetParity(), kNoParity);
  EXPECT_EQ(port.Configure(12345, 8, kNoParity, kOneStopBit), static_cast<uint32_t>(EINVAL));
  EXPECT_EQ(port.Configure(9600, 8, kNoParity, kOne5StopBits), static_cast<uint32_t>(EINVAL));
  EXPECT_EQ(port.GetBaudRate(), 115200);  // unchanged by the refused calls
}

TEST_F(SerialTest, HandshakeModesAndMask) {
  ASSERT_EQ(port.Open(path.c_str(), 0, 0, true, false), 0u);
  // Indexed by mode. Modes 3 and 4 are accepted but read back as 0, so GetHandshake cannot tell
  // them from mode 0.
  const int readBack[] = {0, 1, 2, 0, 0};
  for (int mode = 0; mode <= 4; ++mode) {
    ASSERT_EQ(port.SetHandshake(mode), 0u) << mode;
    EXPECT_EQ(port.GetHandshake(), readBack[mode]) << mode;
  }
  ASSERT_EQ(port.SetHandshake(kHandshakeHardware), 0u);
  EXPECT_EQ(port.SetHandshake(5), kSerialErrorInvalidArg);
  EXPECT_EQ(port.GetHandshake(), kHandshakeHardware);  // untouched
  // The read modes are 0 and 1, so 2 is the first number above them.
  EXPECT_EQ(port.SetReadTimeout(2, 0), kSerialErrorInvalidArg);

  ASSERT_EQ(port.SetMask(kEvRxChar | kEvBreak), 0u);
  // Switching the event character on adds kEvRxFlag to the mask by itself; the SetMask call above
  // did not ask for it.
  ASSERT_EQ(port.SetEventChar('x', true), 0u);
  EXPECT_EQ(port.GetEventMask(), kEvRxChar | kEvBreak | kEvRxFlag);
  EXPECT_EQ(port.GetEventChar(), 'x');
}

TEST_F(SerialTest, WaitLimitOnABlockingPortIsRefusedAtOnce) {
  // The first of the two flags is false here, which gives a blocking port. Such a port takes
  // kSerialInfinite only; a limit of 1000 ms must be refused before any waiting, hence the bound
  // of 500 ms below.
  ASSERT_EQ(port.Open(path.c_str(), 0, 0, false, false), 0u);
  char buffer[4];
  auto start = Clock::now();
  EXPECT_EQ(port.Read(buffer, 4, nullptr, 1000), kSerialErrorInvalidFunction);
  EXPECT_EQ(port.Write("x", nullptr, 1000), kSerialErrorInvalidFunction);
  EXPECT_EQ(port.WaitEvent(1000), kSerialErrorInvalidFunction);
  EXPECT_LT(ElapsedMs(start), 500);
}

TEST_F(SerialTest, ReadTimesOutAndThePortStaysUsable) {
  ASSERT_EQ(port.Open(path.c_str(), 0, 0, true, false), 0u);
  // In the mode that holds after Open, a read with nothing to fetch succeeds at once, so the
  // timeout would not show without this call.
  ASSERT_EQ(port.SetReadTimeout(kReadTimeoutWaitAll, 0), 0u);
  char buffer[8];
  // The odd start value proves that Read itself stores the 0 when it times out.
  uint32_t got = 99;
  auto start = Clock::now();
  EXPECT_EQ(port.Read(buffer, 1, &got, 100), kSerialErrorTimeout);
  // The 5 ms below the limit leave room for rounding.
  EXPECT_GE(ElapsedMs(start), 95);
  EXPECT_EQ(got, 0u);
  EXPECT_TRUE(port.IsOpen());
  Send("ab");
  EXPECT_EQ(port.Read(buffer, 2, &got, 1000), 0u);
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(std::string(buffer, 2), "ab");
  EXPECT_EQ(port.Write("hello", &got, 1000), 0u);
  EXPECT_EQ(got, 5u);
  EXPECT_EQ(Received(5), "hello");
}

TEST_F(SerialTest, ReadReturnsWhenTheLineHangsUp) {
  ASSERT_EQ(port.Open(path.c_str(), 0, 0, true, false), 0u);
  ASSERT_EQ(port.SetReadTimeout(kReadTimeoutWaitAll, 0), 0u);
  close(master);
  // The pair's destructor would otherwise close this number again, and by then it could belong to
  // another file.
  master = -1;
  char buffer[8];
  uint32_t got = 99;
  auto start = Clock::now();
  // The result is left unchecked; what counts is that the read ends well before its limit of 5000
  // ms and reports no bytes.
  port.Read(buffer, 4, &got, 5000);
  EXPECT_LT(ElapsedMs(start), 2500);
  EXPECT_EQ(got, 0u);
}

TEST_F(SerialTest, ReadTimeoutModes) {
  ASSERT_EQ(port.Open(path.c_str(), 0, 0, false, false), 0u);
  char buffer[16];
  uint32_t got = 0;
  // Mode 0 with MAXDWORD (the default after Open): what has arrived, at once.
  EXPECT_EQ(port.Read(buffer, 16, &got, kSerialInfinite), 0u);
  EXPECT_EQ(got, 0u);
  Send("xyz");
  // A read in this mode does not wait, so the test first waits for the event that tells of
  // received characters. Otherwise the read could come before "xyz" has arrived.
  ASSERT_EQ(port.SetMask(kEvRxChar), 0u);
  ASSERT_EQ(port.WaitEvent(kSerialInfinite), 0u);
  EXPECT_EQ(port.Read(buffer, 16, &got, kSerialInfinite), 0u);
  EXPECT_EQ(got, 3u);
  // Mode 1: the read waits until the whole count has come, in pieces.
  ASSERT_EQ(port.SetReadTimeout(kReadTimeoutWaitAll, 0), 0u);
  // The pieces of 2, 3 and 1 bytes come about 20 ms apart, so a read that returned after the first
  // would bring only "12".
  std::thread writer([this] {
    for (const char* piece : {"12", "345", "6"}) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      Send(piece);
    }
  });
  EXPECT_EQ(port.Read(buffer, 6, &got, kSerialInfinite), 0u);
  writer.join();
  EXPECT_EQ(std::string(buffer, got), "123456");
  // Mode 0 with an interval: the read ends at a gap after the first byte.
  ASSERT_EQ(port.SetReadTimeout(kReadTimeoutInterval, 50), 0u);
  Send("ok");
  auto start = Clock::now();
  // Only 2 of the 16 bytes asked for arrive; the silence of 50 ms after them ends the read with
  // success.
  EXPECT_EQ(port.Read(buffer, 16, &got, kSerialInfinite), 0u);
  EXPECT_EQ(std::string(buffer, got), "ok");
  EXPECT_LT(ElapsedMs(start), 1000);
}

TEST_F(SerialTest, WaitEventSeesReceivedCharacters) {
  ASSERT_EQ(port.Open(path.c_str(), 0, 0, true, false), 0u);
  ASSERT_EQ(port.SetMask(kEvRxChar), 0u);
  EXPECT_EQ(port.WaitEvent(50), kSerialErrorTimeout);
  Send("z");
  EXPECT_EQ(port.WaitEvent(1000), 0u);
  EXPECT_EQ(port.EventType() & kEvRxChar, kEvRxChar);
}

TEST_F(SerialTest, AttachTakesTheDescriptorOver) {
  // The port closes what it is given, so it gets a duplicate and the pair keeps its own slave
  // side.
  int fd = dup(slave);
  ASSERT_EQ(port.Attach(fd), 0u);
  EXPECT_EQ(port.GetEventMask(), kEvRxChar | kEvBreak | kEvErr);
  EXPECT_EQ(port.Attach(slave), kSerialErrorAlreadyInitialized);
  char buffer[4];
  // Nothing has been sent, and still the result is 0 and not a timeout: the mode after Attach does
  // not wait for data either.
  EXPECT_EQ(port.Read(buffer, 4, nullptr, 10), 0u);  // a wait limit is allowed
  EXPECT_EQ(port.Close(), 0u);
  // fcntl fails on a closed number, which shows that Close closed the very descriptor handed to
  // Attach.
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  CSerial other;
  EXPECT_NE(other.Attach(999), 0u);
  EXPECT_FALSE(other.IsOpen());
}

// The link's flow control follows the kind of adapter that carries the port.
class RecordingSerial : public CSerial {
 public:
  // The requested mode is noted on its way through, because GetHandshake reads several modes back
  // as 0 and could not tell them apart.
  uint32_t SetHandshake(int m) override {
    mode = m;
    return CSerial::SetHandshake(m);
  }
  int mode = -1;
};

TEST_F(SerialTest, ConfigureLinkChoosesTheHandshakeByAdapterKind) {
  // Indexed by adapter kind: only kind 1 gets the DTR handshake.
  const int expected[] = {kHandshakeNoFlowControl, kHandshakeDtrOn, kHandshakeNoFlowControl};
  for (int kind = 0; kind <= 2; ++kind) {
    // Opening is exclusive, so each round's object must release the port when it goes out of
    // scope, or the next Open would fail.
    RecordingSerial serial;
    ASSERT_EQ(serial.Open(path.c_str(), 0, 0, true, false), 0u);
    serial.SetAdapterKind(kind);
    EXPECT_TRUE(ConfigureLink(serial));
    EXPECT_EQ(serial.mode, expected[kind]) << kind;
    // Of the three events set by Open, only the break is left after ConfigureLink.
    EXPECT_EQ(serial.GetEventMask(), kEvBreak);
  }
}

TEST(HandleNumber, ReadsCNumbersAndRefusesTheRest) {
  // The prefix picks the base, so "010" is octal 8. Zero is refused like text that is no number,
  // and so is 4294967295, which does not fit an int.
  struct Case {
    const char* text;
    int fd;
  } const cases[] = {
      {"5", 5},    {"0x10", 16}, {"010", 8},         {"0", -1},
      {"abc", -1}, {"", -1},     {"4294967295", -1}, {"99999999999999999999999", -1},
      {"-1", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseHandleNumber(c.text), c.fd) << c.text;
}

// The terminal's variant: a reader that owns the port and a writer on a
// duplicate of its descriptor.
TEST_F(SerialTest, TerminalVariantReadsWithinTheIntervalAndWritesThroughADuplicate) {
  CTerminalSerial reader, writer;
  ASSERT_EQ(reader.Open(path.c_str(), 0, 0, false), 0u);
  EXPECT_EQ(reader.SetHandshake(kHandshakeDtrOn), 0u);
  // This variant refuses a mode that ConfigureLink sets on a CSerial above.
  EXPECT_EQ(reader.SetHandshake(kHandshakeNoFlowControl), kSerialErrorInvalidArg);
  ASSERT_EQ(reader.SetReadTimeout(kReadTimeoutInterval, 100), 0u);
  char buffer[1000];
  uint32_t got = 99;
  auto start = Clock::now();
  // In CSerial the interval counts from the first byte; here it also ends a read that gets
  // nothing, after about 100 ms, although the call itself has no limit.
  EXPECT_EQ(reader.Read(buffer, sizeof buffer, &got, kSerialInfinite),
            0u);  // no data: ends by itself
  EXPECT_EQ(got, 0u);
  EXPECT_GE(ElapsedMs(start), 95);
  EXPECT_LT(ElapsedMs(start), 1000);

  // The writer works on a descriptor of its own, so closing it below leaves the reader's open and
  // the port still held.
  ASSERT_EQ(writer.Attach(reader.Fd(), false), 0u);
  EXPECT_NE(writer.Fd(), reader.Fd());
  EXPECT_EQ(writer.GetEventMask(), 0u);  // attaching sets no mask
  EXPECT_EQ(writer.Write("ping", nullptr, kSerialInfinite), 0u);
  EXPECT_EQ(Received(4), "ping");
  EXPECT_EQ(writer.Close(), 0u);
  Send("pong");
  EXPECT_EQ(reader.Read(buffer, sizeof buffer, &got, kSerialInfinite), 0u);  // still open
  EXPECT_EQ(std::string(buffer, got), "pong");
  CSerial other;  // the reader still holds the port alone
  EXPECT_NE(other.Open(path.c_str(), 0, 0, true, false), 0u);

  CTerminalSerial broken;
  EXPECT_NE(broken.Attach(999, false), 0u);
  EXPECT_FALSE(broken.IsOpen());
}

}  // namespace
