// The simulator's console: keys in, bytes out.
//
// When the input is a terminal it is put into raw mode (no line buffering, no
// echo) for as long as the console lives, and restored on every way out of the
// program: normal exit, return from main, and the usual terminating signals.
// When the input is not a terminal (a pipe, a file) its bytes are taken one by
// one as keys, so that scripted runs are deterministic.
//
// During a run, Q (or q) is no key for the program: it ends the run. The run
// loop looks now and then at all the keys waiting, read ahead into the
// console, and ends the run on a Q among them, whatever keys come before it;
// those keys stay for the program's reads, which meet the Q in turn: they get
// no key, and the run ends after the library call. At a terminal a key the
// program has not taken by the run loop's next look is dropped, as the run
// loop consumes keys; scripted keys are never dropped. When a run ends on Q,
// the keys up to the Q go with it.
#pragma once

#include <cstddef>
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

  // Waits for a key and returns its code (0 to 255), read without echo; -1
  // once the input has ended, and during a run when the next key is Q.
  int ReadKey();
  // The waiting key, or -1 when none is waiting (or, during a run, when the
  // next key is Q). Never blocks.
  int PollKey();
  // Drops keys typed ahead on a terminal. Scripted input is never dropped: its
  // bytes are the keys of the run, in order.
  void DiscardWaitingKeys();
  // Reads one line of text up to a line feed (not stored), echoed on a
  // terminal. Returns false when the input ended before anything was read.
  // During a run a Q ends the line too.
  bool ReadLine(std::string& line);

  // A run starts: Q ends it from now on.
  void StartRun();
  // The run loop's look at the keyboard: reads what is waiting, without
  // blocking, and tells whether a Q is among the waiting keys.
  bool QuitKeyWaiting();
  // During a run: has a read of the program met the Q? Looked at after each
  // library call, so that the program runs no further.
  bool QuitKeyMet() const { return quitMet_; }
  // The run is over; when it ended on Q, the keys up to the Q are dropped.
  void EndRun(bool atQuit);

  // Program output: bytes as they are, flushed at once.
  void Write(std::string_view bytes);
  // Program output, printf style.
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // An error message on the error stream, after the program output so far.
  void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));

  std::FILE* Out() const { return out_; }
  std::FILE* Err() const { return err_; }

 private:
  // Q or q: the code AND 0x5F is that of Q (so also with bit 7 set).
  static bool IsQuitKey(unsigned char c) { return (c & 0x5F) == 0x51; }
  // Reads what input is waiting (waiting for some when `wait`) onto the
  // waiting keys, as far as there is room; false when nothing came.
  bool ReadAhead(bool wait);
  // The next key: its code, kNoKey when none came (the input ended, or none
  // is waiting and `wait` is false), kQuit during a run when it is Q.
  int NextKey(bool wait);
  // Takes the first waiting key.
  unsigned char TakeKey();
  void DropWaitingKeys();

  static constexpr int kNoKey = -1;
  static constexpr int kQuit = -2;
  // The most keys read ahead: the run loop looks this far for a Q.
  static constexpr std::size_t kReadAheadLimit = 64 * 1024;

  int fd_;
  std::FILE* out_;
  std::FILE* err_;
  bool terminal_ = false;
  bool ended_ = false;
  bool running_ = false;
  bool quitMet_ = false;
  std::string waiting_;  // keys read ahead, the next at next_
  std::size_t next_ = 0;
  std::size_t quitKeys_ = 0;         // Q keys among them
  unsigned long long taken_ = 0;     // keys taken so far
  unsigned long long lookedAt_ = 0;  // keys read when the run loop last looked
};

}  // namespace drovin
