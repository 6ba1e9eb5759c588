// The simulator's console: keys in, bytes out.
//
// When the input is a terminal it is put into raw mode (no line buffering, no
// echo) for as long as the console lives, and restored on every way out of the
// program: normal exit, return from main, and the usual terminating signals.
// When the input is not a terminal (a pipe, a file) its bytes are taken one by
// one as keys, so that scripted runs are deterministic.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace drovin {

class Console {
 public:
  // A console reading keys from inputFd, writing program output to `out` and
  // error messages to `err`. The descriptor is not closed by the console.
  Console(int inputFd, std::FILE* out, std::FILE* err);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // The process console over standard input, output and error.
  static Console& Standard();

  bool IsTerminal() const { return terminal_; }

  // Is a key waiting? Never blocks.
  bool KeyWaiting();
  // Waits for a key and returns its code (0 to 255), read without echo; -1 once
  // the input has ended.
  int ReadKey();
  // The waiting key, or -1 when none is waiting. Never blocks.
  int PollKey();
  // The run loop's look at the keyboard: true when Q (or q) is waiting, which
  // is then taken. On a terminal any other waiting key is read and dropped;
  // scripted input keeps it for the program, so no byte of a script is lost
  // however long the program computes between its reads. Never blocks.
  bool QuitKeyWaiting();
  // Drops keys typed ahead on a terminal. Scripted input is never dropped: its
  // bytes are the keys of the run, in order.
  void DiscardWaitingKeys();
  // Reads one line of text up to a line feed (not stored), echoed on a
  // terminal. Returns false when the input ended before anything was read.
  bool ReadLine(std::string& line);

  // Program output: bytes as they are, flushed at once.
  void Write(std::string_view bytes);
  // Program output, printf style.
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // An error message on the error stream, after the program output so far.
  void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));

  std::FILE* Out() const { return out_; }
  std::FILE* Err() const { return err_; }

 private:
  int ReadByte(bool wait);

  int fd_;
  std::FILE* out_;
  std::FILE* err_;
  bool terminal_ = false;
  bool ended_ = false;
  int pending_ = -1;  // a byte read by KeyWaiting and not yet handed out
};

}  // namespace drovin
