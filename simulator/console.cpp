#include "simulator/console.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

#include "platform/print.h"
#include "platform/terminal_settings.h"

namespace drovin {
namespace {

// Non-canonical input without echo; signals and output processing stay on, so
// Ctrl-C still stops the program and a line feed still starts a new line.
// The settings before are put back on every way out, typed-ahead keys
// dropped. A terminal that one console holds in raw mode is taken by no other.
bool EnterRawMode(int fd) {
  if (!pelmora::KeepTerminalSettings(fd, TCSAFLUSH)) return false;
  termios raw{};
  if (tcgetattr(fd, &raw) == 0) {
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSAFLUSH, &raw) == 0) return true;
  }
  pelmora::PutBackTerminalSettings(fd);
  return false;
}

// Switches echo and line editing on or off while raw mode is held.
void SetLineMode(int fd, bool on) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  const tcflag_t flags = ICANON | ECHO;
  t.c_lflag = on ? (t.c_lflag | flags) : (t.c_lflag & ~flags);
  tcsetattr(fd, TCSANOW, &t);
}

}  // namespace

Console::Console(int inputFd, std::FILE* out, std::FILE* err) : fd_(inputFd), out_(out), err_(err) {
  terminal_ = isatty(fd_) && EnterRawMode(fd_);
}

Console::~Console() {
  if (terminal_) pelmora::PutBackTerminalSettings(fd_);
}

Console& Console::Standard() {
  static Console console(STDIN_FILENO, stdout, stderr);
  return console;
}

// One byte of input: its code, -1 at the end of input, or -2 when wait is
// false and nothing is waiting.
int Console::ReadByte(bool wait) {
  if (pending_ >= 0) {
    const int c = pending_;
    pending_ = -1;
    return c;
  }
  while (!ended_) {
    if (!wait) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) return -2;
    }
    unsigned char c;
    const ssize_t n = read(fd_, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    ended_ = true;
  }
  return -1;
}

bool Console::KeyWaiting() {
  if (pending_ < 0) {
    const int c = ReadByte(false);
    if (c >= 0) pending_ = c;
  }
  return pending_ >= 0;
}

int Console::PollKey() { return KeyWaiting() ? ReadByte(false) : -1; }

bool Console::QuitKeyWaiting() {
  if (!KeyWaiting()) return false;
  const bool quit = (pending_ & 0x5F) == 0x51;
  if (quit || terminal_) pending_ = -1;
  return quit;
}

int Console::ReadKey() {
  std::fflush(out_);
  return ReadByte(true);
}

void Console::DiscardWaitingKeys() {
  if (!terminal_) return;
  tcflush(fd_, TCIFLUSH);
  while (PollKey() >= 0) {}
}

bool Console::ReadLine(std::string& line) {
  std::fflush(out_);
  line.clear();
  if (terminal_) SetLineMode(fd_, true);
  int c;
  bool any = false;
  while ((c = ReadByte(true)) >= 0) {
    any = true;
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  if (terminal_) SetLineMode(fd_, false);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

void Console::Write(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), out_);
  std::fflush(out_);
}

void Console::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(out_, format, args);
  va_end(args);
}

void Console::Error(const char* format, ...) {
  std::fflush(out_);
  va_list args;
  va_start(args, format);
  pelmora::PrintFlushed(err_, format, args);
  va_end(args);
}

}  // namespace drovin
