/*
 * Runs a serial port on a Linux tty with termios, modem-line ioctls and poll. Opening or attaching
 * ends in TakeDescriptor, which stores the descriptor that the other operations work on. An
 * operation starts with Begin, which clears the last error, then checks that the port is open, and
 * leaves its result in m_lastError. Line settings are read, changed and written back, so that one
 * call keeps what another has set. Read and Write loop over a non-blocking descriptor and sleep in
 * PollUntil between attempts.
 */
#include "loader/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>

#include "platform/terminal_settings.h"

namespace quarlet {

namespace {

using Clock = std::chrono::steady_clock;

struct SpeedEntry {
  uint32_t baud;
  speed_t code;
};

// Used in both directions: a rate that is not listed here cannot be set, and a termios code that
// is not listed reads back as 0.
const SpeedEntry kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000},
};

bool SpeedCode(uint32_t baud, speed_t& code) {
  for (const SpeedEntry& e : kSpeeds) {
    if (e.baud == baud) {
      code = e.code;
      return true;
    }
  }
  return false;
}

int32_t SpeedBaud(speed_t code) {
  for (const SpeedEntry& e : kSpeeds) {
    if (e.code == code) return static_cast<int32_t>(e.baud);
  }
  return 0;
}

// A point in time `ms` from now, or no limit for kSerialInfinite.
struct Deadline {
  // A default Deadline is therefore unlimited, and callers pass Deadline{} where they have no
  // second limit.
  bool limited = false;
  Clock::time_point at;

  static Deadline After(uint32_t ms) {
    Deadline d;
    if (ms != kSerialInfinite) {
      d.limited = true;
      d.at = Clock::now() + std::chrono::milliseconds(ms);
    }
    return d;
  }
  // Gives the time in the form poll takes: -1 for no limit, otherwise whole milliseconds rounded
  // up. With 300 microseconds left it gives 1; rounding down would give 0 and make the caller spin
  // until the deadline.
  int RemainingMs() const {
    if (!limited) return -1;
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(at - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
  }
};

// Waits until the descriptor is ready for `events` or the nearer of two
// deadlines passes. 1 ready, 0 time-out, -1 error (errno set).
int PollUntil(int fd, short events, const Deadline& a, const Deadline& b, short* revents) {
  for (;;) {
    // Both remainders are computed again on each pass, so a wait interrupted by a signal is not
    // started over at full length.
    int wait = a.RemainingMs();
    int other = b.RemainingMs();
    // -1 stands for no limit and must not win as the smaller number: -1 and 200 give 200, 500 and
    // 200 give 200, and -1 twice lets poll wait without end.
    if (wait < 0 || (other >= 0 && other < wait)) wait = other;
    pollfd p{fd, events, 0};
    int n = poll(&p, 1, wait);
    if (n < 0 && errno == EINTR) continue;
    if (revents) *revents = p.revents;
    return n < 0 ? -1 : (n == 0 ? 0 : 1);
  }
}

bool Expired(const Deadline& d) { return d.limited && Clock::now() >= d.at; }

}  // namespace

// Switches off line editing and character translation but keeps word size, parity and stop bits.
// cfmakeraw by itself would force 8 data bits without parity, so the framing is saved before it
// and put back after it.
void MakeBinary(termios& t) {
  constexpr tcflag_t kFraming = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;
  const tcflag_t framing = t.c_cflag & kFraming;
  const tcflag_t parityCheck = t.c_iflag & INPCK;
  cfmakeraw(&t);
  // CLOCAL makes the port ignore the carrier line, and CREAD turns the receiver on.
  t.c_cflag = (t.c_cflag & ~kFraming) | framing | CLOCAL | CREAD;
  t.c_iflag |= parityCheck;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

// Checks the whole request before changing t, so a refused one leaves the settings untouched.
bool EncodeLineSettings(termios& t, const LineSettings& line) {
  speed_t speed;
  // termios knows no 1.5 stop bits and no word below 5 or above 8 bits.
  if (line.baudRate < 0 || !SpeedCode(static_cast<uint32_t>(line.baudRate), speed) ||
      line.dataBits < 5 || line.dataBits > 8 || line.parity < kNoParity ||
      line.parity > kSpaceParity || (line.stopBits != kOneStopBit && line.stopBits != kTwoStopBits))
    return false;
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  // Indexed by data bits minus 5, which the check above keeps within 0 to 3.
  static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  t.c_cflag = (t.c_cflag & ~CSIZE) | kSizes[line.dataBits - 5];
  // Parity checking is on exactly when there is a parity bit.
  t.c_cflag &= ~(PARENB | PARODD | CMSPAR);
  t.c_iflag &= ~INPCK;
  if (line.parity != kNoParity) {
    t.c_cflag |= PARENB;
    t.c_iflag |= INPCK;
    // PARODD picks odd over even, or mark over space once CMSPAR is set: mark uses PARENB, PARODD
    // and CMSPAR, space uses PARENB and CMSPAR.
    if (line.parity == kOddParity || line.parity == kMarkParity) t.c_cflag |= PARODD;
    if (line.parity == kMarkParity || line.parity == kSpaceParity) t.c_cflag |= CMSPAR;
  }
  if (line.stopBits == kTwoStopBits)
    t.c_cflag |= CSTOPB;
  else
    t.c_cflag &= ~CSTOPB;
  return true;
}

// The reverse of EncodeLineSettings. The output speed stands for both directions, since encoding
// sets them alike.
LineSettings DecodeLineSettings(const termios& t) {
  LineSettings line;
  line.baudRate = SpeedBaud(cfgetospeed(&t));
  switch (t.c_cflag & CSIZE) {
    case CS5: line.dataBits = 5; break;
    case CS6: line.dataBits = 6; break;
    case CS7: line.dataBits = 7; break;
    default: line.dataBits = 8; break;
  }
  if (t.c_cflag & PARENB) {
    bool odd = t.c_cflag & PARODD;
    if (t.c_cflag & CMSPAR)
      line.parity = odd ? kMarkParity : kSpaceParity;
    else
      line.parity = odd ? kOddParity : kEvenParity;
  }
  line.stopBits = (t.c_cflag & CSTOPB) ? kTwoStopBits : kOneStopBit;
  return line;
}

CSerialPort::~CSerialPort() { Close(); }

// Clears errno too, so that FailErrno cannot pick up a value from an earlier call.
uint32_t CSerialPort::Begin() {
  m_lastError = 0;
  errno = 0;
  return 0;
}

uint32_t CSerialPort::Fail(uint32_t error) {
  m_lastError = error;
  return error;
}

// Falls back to EIO when errno is 0, because a failure returned as 0 would read as success.
uint32_t CSerialPort::FailErrno() { return Fail(errno != 0 ? static_cast<uint32_t>(errno) : EIO); }

bool CSerialPort::ReadSettings(termios& settings) {
  if (tcgetattr(m_hFile, &settings) == 0) return true;
  FailErrno();
  return false;
}

// TCSANOW applies the settings without waiting for output still queued, so a caller that changes
// the speed must call Drain first or the last bytes may go out at the new one.
bool CSerialPort::WriteSettings(const termios& settings) {
  if (tcsetattr(m_hFile, TCSANOW, &settings) == 0) return true;
  FailErrno();
  return false;
}

// A port that was not opened as overlapped accepts only unlimited waits; any other limit is an
// error, not silently ignored.
uint32_t CSerialPort::CheckWaitLimit(uint32_t timeoutMs) {
  if (!m_overlapped && timeoutMs != kSerialInfinite) return Fail(kSerialErrorInvalidFunction);
  return 0;
}

// The two ioctls set or clear just the named line and leave the others alone. With tolerateMissing
// a device without modem lines counts as success; other errors are still reported.
uint32_t CSerialPort::SetModemLine(int line, bool raised, bool tolerateMissing) {
  if (ioctl(m_hFile, raised ? TIOCMBIS : TIOCMBIC, &line) == 0) return 0;
  // A pseudo-terminal or a USB device without modem lines: nothing to set.
  if (tolerateMissing && (errno == ENOTTY || errno == EINVAL)) {
    errno = 0;
    return 0;
  }
  return FailErrno();
}

// Common end of opening and attaching. It takes DTR and RTS as they stand on the device; where
// these cannot be read, the stored states stay and errno is cleared, so this is no failure.
void CSerialPort::TakeDescriptor(int fd, bool overlapped, bool settingsKept) {
  m_hFile = fd;
  m_overlapped = overlapped;
  m_keptSettings = settingsKept;
  int lines = 0;
  if (ioctl(fd, TIOCMGET, &lines) == 0) {
    m_dtrControl = (lines & TIOCM_DTR) ? kLineEnabled : kLineDisabled;
    m_rtsControl = (lines & TIOCM_RTS) ? kLineEnabled : kLineDisabled;
  }
  errno = 0;
}

// Starting state after opening: an interval of kSerialMaxDword, which makes Read return at once
// with what has arrived as long as no total time-out is set. ConfigureLink later replaces both
// values.
uint32_t CSerialPort::ApplyOpenDefaults() {
  if (SetMask(kEvRxChar | kEvBreak | kEvErr) != 0) return m_lastError;
  return SetReadTimeout(kReadTimeoutInterval, kSerialMaxDword);
}

uint32_t CSerialPort::OpenPort(const char* name, bool overlapped) {
  Begin();
  std::string path = name ? name : "";
  if (path.find('/') == std::string::npos) path = "/dev/" + path.substr(0, 255);
  if (IsOpen()) return Fail(kSerialErrorAlreadyInitialized);

  // O_NONBLOCK keeps the open from waiting for a carrier and lets Read and Write do their own
  // waiting; O_NOCTTY keeps the port from becoming the process's controlling terminal.
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return FailErrno();
  // Nobody else may use the port while we hold it.
  termios raw{};
  // flock stops other programs that also lock the port, and TIOCEXCL makes further ordinary opens
  // fail. The settings are fetched last, for the change below.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0 || tcgetattr(fd, &raw) != 0) {
    // The error is saved before close, which may overwrite errno. A lock held elsewhere is
    // reported as EBUSY.
    uint32_t error = errno == EWOULDBLOCK ? EBUSY : errno;
    close(fd);
    return Fail(error);
  }
  cfmakeraw(&raw);  // a newly opened port starts at 8 data bits, no parity
  // Must follow cfmakeraw: MakeBinary keeps the framing it finds, which would otherwise be that of
  // the port's previous user.
  MakeBinary(raw);
  if (tcsetattr(fd, TCSANOW, &raw) != 0) {
    uint32_t error = errno;
    close(fd);
    return Fail(error);
  }
  TakeDescriptor(fd, overlapped);
  // Tells Close to lift the exclusive mode again.
  m_exclusive = true;
  return ApplyOpenDefaults();
}

// Only the name and the overlapped flag have an effect; the other parameters are accepted and
// ignored.
uint32_t CSerial::Open(const char* name, uint32_t, uint32_t, bool overlapped, bool) {
  return OpenPort(name, overlapped);
}

uint32_t CSerial::Attach(int fd) {
  Begin();
  if (IsOpen()) return Fail(kSerialErrorAlreadyInitialized);
  // The descriptor stays the caller's: its settings and file flags come
  // back as they were when the port is closed, and on every way out.
  if (!pelmora::KeepTerminalSettings(fd, TCSANOW)) return FailErrno();
  // A handle of the serial interface is always binary; an inherited terminal
  // may still be in its line-editing default mode.
  termios t;
  // The chain stops at the first call that fails, so errno still belongs to that call when it is
  // reported below.
  int flags = fcntl(fd, F_GETFL);
  bool binary = flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 && tcgetattr(fd, &t) == 0;
  if (binary) {
    MakeBinary(t);
    binary = tcsetattr(fd, TCSANOW, &t) == 0;
  }
  if (!binary) {
    // Taken before the settings are put back, since that may change errno.
    const uint32_t error = FailErrno();
    pelmora::PutBackTerminalSettings(fd);
    return error;
  }
  // Attached as overlapped, so reads and writes may carry time limits, and with settingsKept, so
  // Close restores the saved settings.
  TakeDescriptor(fd, true, true);
  return ApplyOpenDefaults();
}

uint32_t CTerminalSerial::Open(const char* name, uint32_t, uint32_t, bool overlapped) {
  return OpenPort(name, overlapped);
}

// Works on a duplicate, so Close ends the copy and the caller's descriptor stays open. The
// terminal settings are left as they are, and neither the event mask nor the read time-outs are
// set here.
uint32_t CTerminalSerial::Attach(int fd, bool overlapped) {
  Begin();
  if (IsOpen()) return Fail(kSerialErrorAlreadyInitialized);
  int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return FailErrno();
  TakeDescriptor(copy, overlapped);
  return 0;
}

// Closing a port that is not open succeeds, so the destructor can call this at any time. Exclusive
// mode and saved settings are dealt with first because both need the descriptor open.
uint32_t CSerialPort::Close() {
  Begin();
  if (!IsOpen()) return 0;
  if (m_exclusive) ioctl(m_hFile, TIOCNXCL);
  if (m_keptSettings) pelmora::PutBackTerminalSettings(m_hFile);
  m_exclusive = false;
  m_keptSettings = false;
  // Clears what the clean-up calls may have left, so only a failure of close itself is reported.
  errno = 0;
  if (close(m_hFile) != 0) FailErrno();
  // Forgotten even when close failed: Linux has released the number by then, and a second close
  // could hit a descriptor opened since.
  m_hFile = -1;
  m_overlapped = false;
  return m_lastError;
}

uint32_t CSerialPort::Configure(uint32_t baudRate, uint8_t dataBits, uint8_t parity,
                                uint8_t stopBits) {
  Begin();
  if (!IsOpen()) return Fail(kSerialErrorInvalidHandle);
  termios t;
  if (!ReadSettings(t)) return m_lastError;
  LineSettings line{static_cast<int32_t>(baudRate), dataBits, parity, stopBits};
  // Rates above INT32_MAX are refused here because they do not survive the conversion to the
  // signed field above.
  if (baudRate > INT32_MAX || !EncodeLineSettings(t, line)) return Fail(EINVAL);
  WriteSettings(t);
  return m_lastError;
}

uint32_t CSerialPort::SetEventChar(uint8_t eventChar, bool addToMask) {
  Begin();
  if (!IsOpen()) return Fail(kSerialErrorInvalidHandle);
  if (addToMask) {
    // GetEventMask returns 0 both for an empty mask and on failure, so m_lastError decides.
    uint32_t mask = GetEventMask();
    if (m_lastError != 0 || SetMask(mask | kEvRxFlag) != 0) return m_lastError;
  }
  m_eventChar = eventChar;
  return m_lastError;
}

// Only stores the mask; WaitEvent reads it when it is called.
uint32_t CSerialPort::SetMask(uint32_t eventMask) {
  Begin();
  if (!IsOpen()) return Fail(kSerialErrorInvalidHandle);
  m_eventMask = eventMask;
  return 0;
}

// Only received characters and line errors can be waited for on a tty
// descriptor; the other events of the mask never arrive.
uint32_t CSerialPort::WaitEvent(uint32_t timeoutMs) {
  Begin();
  if (!IsOpen()) return Fail(kSerialErrorInvalidHandle);
  if (CheckWaitLimit(timeoutMs) != 0) return m_lastError;
  // Without kEvRxChar nothing is requested, yet poll still reports POLLERR and POLLHUP, so the
  // wait can end on a line error.
  short events = (m_eventMask & kEvRxChar) ? POLLIN : 0;
  short revents = 0;
  Deadline limit = Deadline::After(timeoutMs);
  int ready;
  do {
    ready = PollUntil(m_hFile, events, limit, Deadline{}, &revents);
  } while (ready == 0 && !Expired(limit));
  if (ready < 0) return FailErrno();
  if (ready == 0) return Fail(kSerialErrorTimeout);
  m_eventType =
      ((revents & POLLIN) ? kEvRxChar : 0) | ((revents & (POLLERR | POLLHUP)) ? kEvErr : 0);
  return 0;
}

// Clears hardware and software flow control first, then turns on what the mode asks for.
// kHandshakeNoFlowControl stops there and leaves DTR and RTS alone; the other modes drive both
// lines. kHandshakeDtrOn, for example, raises DTR and lowers RTS.
uint32_t CSerialPort::SetHandshake(int mode) {
  Begin();
  if (!IsOpen()) return Fail(kSerialErrorInvalidHandle);
  if (mode < kHandshakeOff || mode > m_lastHandshakeMode) return Fail(kSerialErrorInvalidArg);
  termios t;
  if (!ReadSettings(t)) return m_lastError;
  t.c_cflag &= ~CRTSCTS;
  t.c_iflag &= ~(IXON | IXOFF);
  if (mode == kHandshakeHardware) t.c_cflag |= CRTSCTS;
  if (mode == kHandshakeSoftware) t.c_iflag |= IXON | IXOFF;
  if (!WriteSettings(t)) return m_lastError;
  if (mode == kHandshakeNoFlowControl) return 0;

  LineControl dtr = mode == kHandshakeHardware ? kLineHandshake
                    : mode == kHandshakeDtrOn  ? kLineEnabled
                                               : kLineDisabled;
  LineControl rts = mode == kHandshakeHardware ? kLineHandshake : kLineDisabled;
  if (SetModemLine(TIOCM_DTR, dtr != kLineDisabled, true) != 0) return m_lastError;
  if (SetModemLine(TIOCM_RTS, rts != kLineDisabled, true) != 0) return m_lastError;
  // Recorded only after both lines were set, so a failed call keeps the earlier states.
  m_dtrControl = dtr;
  m_rtsControl = rts;
  return 0;
}

uint32_t CSerialPort::SetReadTimeout(int mode, uint32_t intervalMs) {
  Begin();
  if (!IsOpen()) return Fail(kSerialErrorInvalidHandle);
  if (mode != kReadTimeoutInterval && mode != kReadTimeoutWaitAll)
    return Fail(kSerialErrorInvalidArg);
  // kReadTimeoutWaitAll ignores intervalMs and sets both values to 0, so a read ends only with the
  // full count, a hang-up, an error or the caller's own limit.
  m_timeouts.readInterval = mode == kReadTimeoutInterval ? intervalMs : 0;
  m_timeouts.readTotalConstant = m_intervalBoundsRead ? m_timeouts.readInterval : 0;
  return 0;
}

// Shared by the four getters, which differ only in the field they name. It asks the device each
// time, so changes made outside this class show up; -1 means failure.
int32_t CSerialPort::LineSetting(int32_t LineSettings::*field) {
  Begin();
  if (!IsOpen()) return (Fail(kSerialErrorInvalidHandle), -1);
  termios t;
  if (!ReadSettings(t)) return -1;
  return DecodeLineSettings(t).*field;
}

int32_t CSerialPort::GetBaudRate() { return LineSetting(&LineSettings::baudRate); }

int32_t CSerialPort::GetDataBits() { return LineSetting(&LineSettings::dataBits); }

int32_t CSerialPort::GetParity() { return LineSetting(&LineSettings::parity); }

int32_t CSerialPort::GetStopBits() { return LineSetting(&LineSettings::stopBits); }

// Hardware handshake is recognised by the stored line states, software handshake by the device's
// flags. kHandshakeDtrOn has no answer of its own and reads back as kHandshakeOff.
int32_t CSerialPort::GetHandshake() {
  Begin();
  if (!IsOpen()) return (Fail(kSerialErrorInvalidHandle), -1);
  termios t;
  if (!ReadSettings(t)) return -1;
  if (m_dtrControl == kLineHandshake && m_rtsControl == kLineHandshake) return kHandshakeHardware;
  if ((t.c_iflag & IXON) && (t.c_iflag & IXOFF)) return kHandshakeSoftware;
  return kHandshakeOff;
}

uint32_t CSerialPort::GetEventMask() {
  Begin();
  if (!IsOpen()) return (Fail(kSerialErrorInvalidHandle), 0);
  return m_eventMask;
}

uint8_t CSerialPort::GetEventChar() {
  Begin();
  if (!IsOpen()) return (Fail(kSerialErrorInvalidHandle), 0);
  return m_eventChar;
}

// Sends the text without its terminating zero.
uint32_t CSerialPort::Write(const char* text, uint32_t* written, uint32_t timeoutMs) {
  return Write(text, static_cast<uint32_t>(std::strlen(text)), written, timeoutMs);
}

uint32_t CSerialPort::Write(const void* data, uint32_t size, uint32_t* written,
                            uint32_t timeoutMs) {
  Begin();
  if (written) *written = 0;
  if (!IsOpen()) return Fail(kSerialErrorInvalidHandle);
  if (CheckWaitLimit(timeoutMs) != 0) return m_lastError;
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t done = 0;
  Deadline limit = Deadline::After(timeoutMs);
  while (done < size) {
    // May take only part of the data, in which case the loop goes on from there. *written is
    // updated on each step, so it is right even when the call later fails.
    ssize_t n = write(m_hFile, bytes + done, size - done);
    if (n > 0) {
      done += static_cast<uint32_t>(n);
      if (written) *written = done;
      continue;
    }
    // EAGAIN means the output queue is full and EINTR that a signal came in; both lead to a wait
    // and another attempt.
    if (n < 0 && errno != EAGAIN && errno != EINTR) return FailErrno();
    int ready = PollUntil(m_hFile, POLLOUT, limit, Deadline{}, nullptr);
    if (ready < 0) return FailErrno();
    if (ready == 0 && Expired(limit)) return Fail(kSerialErrorTimeout);
  }
  errno = 0;
  return 0;
}

// Reads under the port's time-outs: an interval of MAXDWORD with no total
// returns at once with what has arrived; otherwise the read waits for the
// requested count, ended early by the total time-out (when set) or by a gap
// longer than the interval after the first byte (when set). timeoutMs bounds
// the whole wait; running out of it is kSerialErrorTimeout.
uint32_t CSerialPort::Read(void* buffer, uint32_t size, uint32_t* read, uint32_t timeoutMs) {
  Begin();
  if (read) *read = 0;
  if (!IsOpen()) return Fail(kSerialErrorInvalidHandle);
  if (CheckWaitLimit(timeoutMs) != 0) return m_lastError;
  auto* bytes = static_cast<uint8_t*>(buffer);
  const SerialTimeouts& t = m_timeouts;
  // The case set by ApplyOpenDefaults: take what is there and never wait.
  bool immediate = t.readInterval == kSerialMaxDword && t.readTotalConstant == 0;
  Deadline limit = Deadline::After(timeoutMs);
  Deadline portTotal =
      Deadline::After(t.readTotalConstant == 0 ? kSerialInfinite : t.readTotalConstant);
  bool useInterval = !immediate && t.readInterval != 0 && t.readInterval != kSerialMaxDword;
  uint32_t got = 0;
  Deadline end = portTotal;  // the port's own end of this read
  while (got < size) {
    ssize_t n = ::read(m_hFile, bytes + got, size - got);
    if (n > 0) {
      got += static_cast<uint32_t>(n);
      if (read) *read = got;
      // The interval limits the gap after a byte, so it starts anew with each arrival but never
      // runs past the total. With both at 50 ms, a byte after 10 ms would move the end to 60, and
      // the total holds it at 50.
      if (useInterval) {
        end = Deadline::After(t.readInterval);
        if (portTotal.limited && portTotal.at < end.at) end = portTotal;
      }
      continue;
    }
    // Nothing waiting (a descriptor in non-canonical mode with VMIN 0 reads
    // 0 bytes then, one marked non-blocking fails with EAGAIN).
    if (n < 0 && errno != EAGAIN && errno != EINTR) return FailErrno();
    if (immediate) break;
    short revents = 0;
    int ready = PollUntil(m_hFile, POLLIN, limit, end, &revents);
    if (ready < 0) return FailErrno();
    // The line hung up (the far end closed, the adapter was unplugged): the
    // read above found nothing, so nothing more will come; return what came.
    if (ready > 0 && (!(revents & POLLIN) || (revents & (POLLHUP | POLLERR)))) break;
    if (ready == 0) {
      // When both limits have passed, the earlier one decides, and a tie goes to the port's. Its
      // time-out is a normal end with a short count, whereas the caller's limit is an error, with
      // *read still telling how many bytes came.
      if (Expired(end) && (!limit.limited || end.at <= limit.at)) break;  // port time-out: done
      if (Expired(limit)) return Fail(kSerialErrorTimeout);
    }
  }
  errno = 0;
  return 0;
}

// Discards received bytes not yet read as well as written bytes not yet sent.
uint32_t CSerialPort::Purge() {
  Begin();
  if (!IsOpen()) return Fail(kSerialErrorInvalidHandle);
  if (tcflush(m_hFile, TCIOFLUSH) != 0) return FailErrno();
  return 0;
}

// Blocks until the output has gone out and has no time limit of its own.
uint32_t CSerialPort::Drain() {
  Begin();
  if (!IsOpen()) return Fail(kSerialErrorInvalidHandle);
  if (tcdrain(m_hFile) != 0) return FailErrno();
  return 0;
}

uint32_t CSerialPort::SetDtr(bool raised) {
  Begin();
  if (!IsOpen()) return Fail(kSerialErrorInvalidHandle);
  // Unlike in SetHandshake, a missing modem line is an error here, so the caller learns that DTR
  // could not be moved. The stored m_dtrControl does not change.
  return SetModemLine(TIOCM_DTR, raised, false);
}

}  // namespace quarlet
