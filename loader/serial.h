// CSerial: one serial port on a termios file descriptor (CTerminalSerial is
// the environment terminal's variant of it).
//
// The class opens a port by name or takes over a descriptor that is already
// open, sets line parameters, flow control, the event mask and the read
// time-outs, and reads, writes and waits for line events, either in the
// port's own blocking manner or with a wait limit ("overlapped" ports). Every
// operation records its outcome as the object's last error and returns it:
// 0 for success, an errno value for a failed system call, or one of the
// class's own codes below. It has no thread, no lock and no buffering.
#pragma once

#include <cstdint>

#include "platform/win_compat.h"

struct termios;

namespace quarlet {

// The class's own result codes (the serial interface's traditional numbers).
constexpr uint32_t kSerialErrorInvalidFunction =
    pelmora::kErrorInvalidFunction;  // wait limit on a blocking port
constexpr uint32_t kSerialErrorInvalidHandle = pelmora::kErrorInvalidHandle;  // no port open
constexpr uint32_t kSerialErrorAlreadyInitialized =
    pelmora::kErrorAlreadyInitialized;                                  // a port is already open
constexpr uint32_t kSerialErrorTimeout = pelmora::kErrorTimeout;        // the wait limit ran out
constexpr uint32_t kSerialErrorInvalidArg = pelmora::kErrorInvalidArg;  // mode out of range

constexpr uint32_t kSerialInfinite = pelmora::kInfinite;  // no wait limit
constexpr uint32_t kSerialMaxDword = pelmora::kMaxDword;

// Line events of the event mask.
constexpr uint32_t kEvRxChar = 0x0001;
constexpr uint32_t kEvRxFlag = 0x0002;
constexpr uint32_t kEvBreak = 0x0040;
constexpr uint32_t kEvErr = 0x0080;

// Parity and stop-bit encodings of Configure.
enum SerialParity : uint8_t {
  kNoParity = 0,
  kOddParity = 1,
  kEvenParity = 2,
  kMarkParity = 3,
  kSpaceParity = 4
};
enum SerialStopBits : uint8_t { kOneStopBit = 0, kOne5StopBits = 1, kTwoStopBits = 2 };

// Modes of SetHandshake.
enum SerialHandshake {
  kHandshakeOff = 0,
  kHandshakeHardware = 1,
  kHandshakeSoftware = 2,
  kHandshakeDtrOn = 3,
  kHandshakeNoFlowControl = 4,
};

// Modes of SetReadTimeout.
enum SerialReadTimeoutMode { kReadTimeoutInterval = 0, kReadTimeoutWaitAll = 1 };

// What kind of device carries the open port (see port_lookup.h).
enum PortAdapterKind { kAdapterUnknown = 0, kAdapterModule = 1, kAdapterOther = 2 };

// The read time-outs of a port, in milliseconds. termios has no such record,
// so the class keeps it and applies it in Read.
struct SerialTimeouts {
  uint32_t readInterval = 0;       // longest gap between two bytes; MAXDWORD: return at once
  uint32_t readTotalConstant = 0;  // longest whole read; 0: no bound
};

// The line settings as a termios record holds them (what Configure writes
// and the getters read). Encode is false for settings termios cannot hold.
struct LineSettings {
  int32_t baudRate = 0;
  int32_t dataBits = 0;
  int32_t parity = 0;
  int32_t stopBits = 0;
};
bool EncodeLineSettings(struct termios& settings, const LineSettings& line);
LineSettings DecodeLineSettings(const struct termios& settings);

// Makes the settings binary, as a port of the serial interface always is: no
// line editing, echo, signals or mapping of characters in either direction,
// reads that return once a byte has come. The speed and the framing (data
// bits, parity and its checking, stop bits) stay as they are.
void MakeBinary(struct termios& settings);

// What the loader's port class and the environment's terminal variant share:
// every operation but opening and attaching.
class CSerialPort {
 public:
  CSerialPort(const CSerialPort&) = delete;
  CSerialPort& operator=(const CSerialPort&) = delete;
  virtual ~CSerialPort();

  virtual uint32_t Close();
  virtual uint32_t Configure(uint32_t baudRate, uint8_t dataBits, uint8_t parity, uint8_t stopBits);
  virtual uint32_t SetEventChar(uint8_t eventChar, bool addToMask);
  virtual uint32_t SetMask(uint32_t eventMask);
  virtual uint32_t WaitEvent(uint32_t timeoutMs);
  virtual uint32_t SetHandshake(int mode);
  virtual uint32_t SetReadTimeout(int mode, uint32_t intervalMs);
  virtual int32_t GetBaudRate();
  virtual int32_t GetDataBits();
  virtual int32_t GetParity();
  virtual int32_t GetStopBits();
  virtual int32_t GetHandshake();
  virtual uint32_t GetEventMask();
  virtual uint8_t GetEventChar();
  virtual uint32_t Write(const char* text, uint32_t* written, uint32_t timeoutMs);
  virtual uint32_t Write(const void* data, uint32_t size, uint32_t* written, uint32_t timeoutMs);
  virtual uint32_t Read(void* buffer, uint32_t size, uint32_t* read, uint32_t timeoutMs);

  // Line functions of the loader's link.
  uint32_t Purge();              // discard both directions' waiting bytes
  uint32_t Drain();              // wait until everything written has gone out
  uint32_t SetDtr(bool raised);  // raise or drop the DTR line

  uint32_t LastError() const { return m_lastError; }
  bool IsOpen() const { return m_hFile >= 0; }
  int Fd() const { return m_hFile; }
  uint32_t EventType() const { return m_eventType; }

 protected:
  // The variants differ in the highest handshake mode they know and in
  // whether read-time-out mode 0 also bounds a whole read by the interval.
  CSerialPort(int lastHandshakeMode, bool intervalBoundsRead)
      : m_lastHandshakeMode(lastHandshakeMode), m_intervalBoundsRead(intervalBoundsRead) {}

  uint32_t Begin();
  uint32_t Fail(uint32_t error);
  uint32_t FailErrno();
  // Opens a port by name ("ttyUSB0" means "/dev/ttyUSB0"; a name with a "/"
  // is a path), exclusively, in raw mode, then sets the default event mask
  // and read time-outs.
  uint32_t OpenPort(const char* name, bool overlapped);
  // Makes an open descriptor the object's port; settingsKept: its settings
  // are kept (KeepTerminalSettings) and put back before it is closed.
  void TakeDescriptor(int fd, bool overlapped, bool settingsKept = false);
  // The event mask and read time-outs that a newly opened port gets.
  uint32_t ApplyOpenDefaults();

 private:
  enum LineControl : uint8_t { kLineDisabled, kLineEnabled, kLineHandshake };

  bool ReadSettings(struct termios& settings);
  // One line setting as the port has it now; -1 on failure.
  int32_t LineSetting(int32_t LineSettings::*field);
  bool WriteSettings(const struct termios& settings);
  uint32_t CheckWaitLimit(uint32_t timeoutMs);
  uint32_t SetModemLine(int line, bool raised, bool tolerateMissing);

  uint32_t m_lastError = 0;
  int m_hFile = -1;  // the port's descriptor; -1 while no port is open
  uint32_t m_eventType = 0;
  uint32_t m_eventMask = 0;
  bool m_overlapped = false;    // I/O calls may carry a wait limit
  bool m_exclusive = false;     // this object made the tty exclusive
  bool m_keptSettings = false;  // the caller's settings go back at Close
  // What termios does not keep: time-outs, event character, DTR/RTS control.
  SerialTimeouts m_timeouts;
  uint8_t m_eventChar = 0;
  LineControl m_dtrControl = kLineEnabled;
  LineControl m_rtsControl = kLineEnabled;
  const int m_lastHandshakeMode;
  const bool m_intervalBoundsRead;
};

// The loader's port class.
class CSerial : public CSerialPort {
 public:
  CSerial() : CSerialPort(kHandshakeNoFlowControl, false) {}

  // The queue sizes and skipDefaultConfig are accepted for the callers' sake:
  // termios has no driver queues and no stored default configuration.
  virtual uint32_t Open(const char* name, uint32_t inQueue, uint32_t outQueue, bool overlapped,
                        bool skipDefaultConfig);

  // Takes over an open descriptor (not duplicated): the object closes it.
  // The port then works with wait limits, like an overlapped Open, and gets
  // the event mask and read time-outs of Open. The descriptor's terminal
  // settings and file flags, which its other holders share, are put back as
  // they were before it is closed, and at exit or on a terminating signal
  // while it is open.
  uint32_t Attach(int fd);

  uint32_t ReadTimeoutMs() const { return m_readTimeoutMs; }
  void SetReadTimeoutMs(uint32_t ms) { m_readTimeoutMs = ms; }
  int AdapterKind() const { return m_adapterKind; }
  void SetAdapterKind(int kind) { m_adapterKind = kind; }

 private:
  uint32_t m_readTimeoutMs = 1000;
  int m_adapterKind = kAdapterUnknown;
};

// The environment terminal's port class: handshake modes 0 to 3 only;
// read-time-out mode 0 bounds a whole read by the interval as well, so that
// a read without data returns after about that long.
class CTerminalSerial : public CSerialPort {
 public:
  CTerminalSerial() : CSerialPort(kHandshakeDtrOn, true) {}

  virtual uint32_t Open(const char* name, uint32_t inQueue, uint32_t outQueue, bool overlapped);
  // Works on a duplicate of the descriptor (closed by the object; the
  // original stays the caller's); sets no event mask and no time-outs.
  virtual uint32_t Attach(int fd, bool overlapped);
};

}  // namespace quarlet
