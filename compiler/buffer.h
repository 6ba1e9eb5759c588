// Input of the scanner: a file read through a window of at most 64 KB, or a
// stream that cannot seek (a pipe) read chunk by chunk and kept whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace Keelo {

// Ends the process on input the scanner cannot continue from: the message goes
// to standard output as it stands, nothing to standard error, exit code 1.
[[noreturn]] void ScannerFatal(const std::string& message);

class Buffer {
 public:
  static constexpr int kMaxWindow = 65536;   // bytes of a window
  static constexpr int kMinCapacity = 1024;  // start size for a stream that cannot seek

  // Takes an open stream. A stream that can seek is measured; when the whole
  // file fits in one window it is read at once and closed.
  explicit Buffer(FILE* stream, bool callerOwnsStream = false);
  virtual ~Buffer();
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  virtual void Close();
  virtual int Read();  // next byte 0-255, or EndOfFile
  virtual int Peek();  // what Read would return, without moving
  virtual void SetPos(int position);
  int GetPos() const { return static_cast<int>(int64_t{windowStart} + readPos); }

  // Read of this class itself, inline while the window holds the byte: the
  // scanner's path for every character of an undecoded file.
  int ReadByte() { return readPos < windowLength ? window[readPos++] : Buffer::Read(); }

  // The bytes of the window from the read position on, which Read returns one
  // by one as they stand (a UTF8Buffer too, for bytes below 128): lets the
  // scanner pass a run of plain characters without a call per character.
  const unsigned char* Ahead() const { return window + readPos; }
  int AheadLength() const { return windowLength - readPos; }
  // Moves over n bytes of Ahead (n <= AheadLength()).
  void Skip(int n) { readPos += n; }

 protected:
  // Takes over the window, the positions and the stream of `other`, which
  // keeps neither window nor stream.
  explicit Buffer(Buffer* other);

  unsigned char* window = nullptr;
  int capacity = 0;
  int windowStart = 0;
  int windowLength = 0;
  int fileLength = 0;
  int readPos = 0;
  FILE* stream = nullptr;
  bool callerOwnsStream = false;
  bool seekable = false;  // a position query on the stream succeeded

 private:
  int ReadNextChunk();
  void LoadWindow(int position);
};

// Decodes UTF-8 on top of the bytes of a Buffer (after a byte order mark).
class UTF8Buffer : public Buffer {
 public:
  explicit UTF8Buffer(Buffer* other) : Buffer(other) {}
  int Read() override;
};

}  // namespace Keelo
