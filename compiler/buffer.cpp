#include "compiler/buffer.h"

#include <sys/types.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "compiler/token.h"

namespace Keelo {

void ScannerFatal(const std::string& message) {
  std::fflush(stdout);
  std::fwrite(message.data(), 1, message.size(), stdout);
  std::fflush(stdout);
  std::exit(1);
}

namespace {

[[noreturn]] void OutOfBounds(int64_t position) {
  ScannerFatal("--- buffer out of bounds access, position: " + std::to_string(position) + "\n");
}

}  // namespace

Buffer::Buffer(FILE* s, bool isUserStream) : stream(s), callerOwnsStream(isUserStream) {
  // Streams are binary here already; no mode switch is needed.
  off_t start = ftello(stream);
  seekable = start >= 0 && fseeko(stream, 0, SEEK_END) == 0;
  if (seekable) {
    off_t end = ftello(stream);
    fseeko(stream, start, SEEK_SET);
    // A file beyond the int range is read up to that range.
    fileLength = end > INT_MAX ? INT_MAX : static_cast<int>(end);
    windowLength = fileLength < kMaxWindow ? fileLength : kMaxWindow;
    windowStart = INT_MAX;  // nothing loaded yet
  }
  capacity = windowLength > 0 ? windowLength : kMinCapacity;
  window = new unsigned char[capacity];
  if (fileLength > 0) {
    SetPos(0);
  } else {
    windowStart = 0;
    windowLength = 0;
    readPos = 0;
  }
  if (seekable && windowLength == fileLength) Close();  // the window holds the whole file
}

Buffer::Buffer(Buffer* other)
    : window(other->window),
      capacity(other->capacity),
      windowStart(other->windowStart),
      windowLength(other->windowLength),
      fileLength(other->fileLength),
      readPos(other->readPos),
      stream(other->stream),
      callerOwnsStream(other->callerOwnsStream),
      seekable(other->seekable) {
  other->window = nullptr;
  other->stream = nullptr;
  other->capacity = other->windowLength = other->fileLength = other->readPos = 0;
}

Buffer::~Buffer() {
  Close();
  delete[] window;
}

void Buffer::Close() {
  if (stream && !callerOwnsStream) std::fclose(stream);
  stream = nullptr;
}

int Buffer::Read() {
  if (readPos < windowLength) return window[readPos++];
  if (seekable) {
    if (GetPos() < fileLength) {
      SetPos(GetPos());  // loads the next window
      if (readPos < windowLength) return window[readPos++];
    }
  } else if (stream && ReadNextChunk() > 0) {
    return window[readPos++];
  }
  return EndOfFile;
}

int Buffer::Peek() {
  int position = GetPos();
  int ch = Read();
  SetPos(position);
  return ch;
}

void Buffer::SetPos(int position) {
  if (!seekable) {
    // The window of a stream that cannot seek holds everything read so far,
    // from position 0: read on until the position is inside, never seek.
    while (position > fileLength && stream && ReadNextChunk() > 0) {}
    if (position < 0 || position > fileLength) OutOfBounds(position);
    readPos = position;
    return;
  }
  if (position < 0 || position > fileLength) OutOfBounds(position);
  if (position >= windowStart && int64_t{position} < int64_t{windowStart} + windowLength) {
    readPos = position - windowStart;
  } else if (stream) {
    LoadWindow(position);
  } else {
    readPos = static_cast<int>(int64_t{fileLength} - windowStart);  // next Read gives EndOfFile
  }
}

void Buffer::LoadWindow(int position) {
  size_t got = 0;
  if (fseeko(stream, position, SEEK_SET) == 0) got = std::fread(window, 1, capacity, stream);
  windowStart = position;
  windowLength = static_cast<int>(got);
  readPos = 0;
}

int Buffer::ReadNextChunk() {
  if (windowLength == capacity) {
    if (capacity > INT_MAX / 2) OutOfBounds(int64_t{fileLength} + 1);
    auto* bigger = new unsigned char[capacity * 2];
    std::memcpy(bigger, window, windowLength);
    delete[] window;
    window = bigger;
    capacity *= 2;
  }
  size_t got = std::fread(window + windowLength, 1, capacity - windowLength, stream);
  windowLength += static_cast<int>(got);
  fileLength += static_cast<int>(got);
  return static_cast<int>(got);
}

int UTF8Buffer::Read() {
  int ch;
  do {
    ch = Buffer::Read();  // pass over stray continuation bytes (10xxxxxx)
  } while (ch >= 128 && ch != EndOfFile && (ch & 0xC0) != 0xC0);
  if (ch < 128 || ch == EndOfFile) return ch;
  int more;
  if ((ch & 0xF0) == 0xF0) {
    ch &= 0x07;
    more = 3;
  } else if ((ch & 0xE0) == 0xE0) {
    ch &= 0x0F;
    more = 2;
  } else {
    ch &= 0x1F;
    more = 1;
  }
  while (more-- > 0) ch = (ch << 6) | (Buffer::Read() & 0x3F);
  // A character beyond 16 bits would lose its high bits in the token text and
  // could turn into end of file, a quote, a backslash or NUL.
  return ch > 0xFFFF ? 0xFFFD : ch;
}

}  // namespace Keelo
