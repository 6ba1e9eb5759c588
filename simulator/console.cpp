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

bool Console::ReadAhead(bool wait) {
  if (ended_ || waiting_.size() - next_ >= kReadAheadLimit) return false;
  if (next_ == waiting_.size() || next_ >= kReadAheadLimit) {
    waiting_.erase(0, next_);
    next_ = 0;
  }
  for (;;) {
    if (!wait) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) return false;
    }
    char bytes[4096];
    const std::size_t room = kReadAheadLimit - (waiting_.size() - next_);
    const ssize_t n = read(fd_, bytes, room < sizeof bytes ? room : sizeof bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended_ = true;
      return false;
    }
    for (ssize_t i = 0; i < n; ++i) quitKeys_ += IsQuitKey(static_cast<unsigned char>(bytes[i]));
    waiting_.append(bytes, static_cast<std::size_t>(n));
    return true;
  }
}

unsigned char Console::TakeKey() {
  const unsigned char c = static_cast<unsigned char>(waiting_[next_++]);
  quitKeys_ -= IsQuitKey(c);
  ++taken_;
  return c;
}

int Console::NextKey(bool wait) {
  if (next_ == waiting_.size() && !ReadAhead(wait)) return kNoKey;
  if (running_ && IsQuitKey(static_cast<unsigned char>(waiting_[next_]))) {
    quitMet_ = true;
    return kQuit;
  }
  return TakeKey();
}

int Console::PollKey() {
  const int key = NextKey(false);
  return key >= 0 ? key : kNoKey;
}

int Console::ReadKey() {
  std::fflush(out_);
  const int key = NextKey(true);
  return key >= 0 ? key : kNoKey;
}

void Console::DropWaitingKeys() {
  while (next_ < waiting_.size()) TakeKey();
}

void Console::DiscardWaitingKeys() {
  if (!terminal_) return;
  tcflush(fd_, TCIFLUSH);
  do DropWaitingKeys();
  while (ReadAhead(false));
}

bool Console::ReadLine(std::string& line) {
  std::fflush(out_);
  line.clear();
  if (terminal_) SetLineMode(fd_, true);
  int c;
  bool any = false;
  while ((c = NextKey(true)) >= 0) {
    any = true;
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  if (terminal_) SetLineMode(fd_, false);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

void Console::StartRun() {
  running_ = true;
  quitMet_ = false;
  lookedAt_ = taken_;
}

bool Console::QuitKeyWaiting() {
  // At a terminal, what waited at the last look and is still there is
  // dropped: the program had its chance to read it.
  if (terminal_) {
    while (taken_ < lookedAt_ && next_ < waiting_.size()) TakeKey();
  }
  ReadAhead(false);
  lookedAt_ = taken_ + (waiting_.size() - next_);
  return quitKeys_ > 0;
}

void Console::EndRun(bool atQuit) {
  running_ = false;
  quitMet_ = false;
  if (!atQuit) return;
  while (quitKeys_ > 0) {
    if (IsQuitKey(TakeKey())) break;
  }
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
