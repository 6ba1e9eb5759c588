/*
 * Finds a version record in the notes of an ELF file and parses it into numbers and named texts.
 * Both public functions hand FindInElf a reader, one over bytes in memory and one over an open
 * file, so the search is the same for both. It goes through the section headers, passes each note
 * section to FindInNotes, and the first matching note there goes to ParseRecord. An empty result
 * from one section lets the search go on with the next.
 */
#include "platform/version_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>

namespace pelmora {

namespace {

constexpr char kOwner[] = "Pelmora";  // with its NUL: 8 bytes
constexpr uint32_t kVersionRecordType = 1;
constexpr uint32_t kSectionNote = 7;  // SHT_NOTE
// Sizes come from the file, so these caps bound what one read allocates: 1 MiB here, 4 MiB for the
// header table.
constexpr size_t kMaxNoteSection = 1 << 20;
constexpr size_t kMaxSectionTable = 4 << 20;

// Reads size bytes at offset into out; false when they are not all there.
using ReadAt = std::function<bool(uint64_t offset, size_t size, std::string& out)>;

// Builds the value lowest byte first, whatever the host's byte order: 34 12 gives 0x1234. The
// caller must make sure that sizeof(T) bytes exist at `at`.
template <typename T>
T Little(const std::string& bytes, size_t at) {
  T value = 0;
  for (size_t i = 0; i < sizeof(T); ++i)
    value |= static_cast<T>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

// Rounds up to a multiple of 4: 5 gives 8, 8 stays 8.
size_t Align4(size_t n) { return (n + 3) & ~size_t{3}; }

// The note's contents: two versions of four words, then "Name=Value" texts.
std::optional<VersionRecord> ParseRecord(const std::string& desc) {
  if (desc.size() < 16) return std::nullopt;
  VersionRecord record;
  for (size_t i = 0; i < 4; ++i) {
    record.fileVersion[i] = Little<uint16_t>(desc, 2 * i);
    record.productVersion[i] = Little<uint16_t>(desc, 8 + 2 * i);
  }
  size_t at = 16;
  while (at < desc.size()) {
    size_t end = desc.find('\0', at);
    if (end == std::string::npos) return std::nullopt;  // a text without its end
    // The empty text closes the list; only this exit yields a record, and bytes after it are
    // ignored.
    if (end == at) return record;
    std::string_view text(desc.data() + at, end - at);
    // The first '=' splits, so "A=b=c" gives A the value "b=c"; a text without one is skipped.
    size_t equals = text.find('=');
    if (equals != std::string_view::npos)
      record.strings[std::string(text.substr(0, equals))] = std::string(text.substr(equals + 1));
    at = end + 1;
  }
  return std::nullopt;  // no closing empty text
}

// Walks the notes of one note section.
std::optional<VersionRecord> FindInNotes(const std::string& notes) {
  size_t at = 0;
  while (notes.size() - at >= 12) {
    uint32_t nameSize = Little<uint32_t>(notes, at);
    uint32_t descSize = Little<uint32_t>(notes, at + 4);
    uint32_t type = Little<uint32_t>(notes, at + 8);
    size_t name = at + 12;
    if (nameSize > notes.size() - name) return std::nullopt;
    size_t desc = name + Align4(nameSize);
    if (desc > notes.size() || descSize > notes.size() - desc) return std::nullopt;
    if (type == kVersionRecordType && nameSize == sizeof kOwner &&
        std::memcmp(notes.data() + name, kOwner, sizeof kOwner) == 0)
      return ParseRecord(notes.substr(desc, descSize));
    at = desc + Align4(descSize);
  }
  return std::nullopt;
}

// The section header table of a little-endian ELF file of 32 or 64 bits.
std::optional<VersionRecord> FindInElf(const ReadAt& read) {
  std::string header;
  // The first 52 bytes are a whole 32-bit header and enough to tell the class at byte 4. The
  // literal is split because "\x7fE" would take the E as a hex digit.
  if (!read(0, 52, header) ||
      header.compare(0, 4,
                     "\x7f"
                     "ELF") != 0 ||
      header[5] != 1)
    return std::nullopt;
  const bool wide = header[4] == 2;
  if (!wide && header[4] != 1) return std::nullopt;
  if (wide && !read(0, 64, header)) return std::nullopt;
  const uint64_t tableOffset =
      wide ? Little<uint64_t>(header, 0x28) : Little<uint32_t>(header, 0x20);
  const uint16_t entrySize = Little<uint16_t>(header, wide ? 0x3A : 0x2E);
  const uint16_t count = Little<uint16_t>(header, wide ? 0x3C : 0x30);
  // Larger entries are fine, as the loop steps by entrySize; smaller ones would put the last
  // entry's fields past the table.
  if (entrySize < (wide ? 64 : 40) || size_t{entrySize} * count > kMaxSectionTable)
    return std::nullopt;
  std::string table;
  if (!read(tableOffset, size_t{entrySize} * count, table)) return std::nullopt;
  for (size_t i = 0; i < count; ++i) {
    size_t entry = i * entrySize;
    if (Little<uint32_t>(table, entry + 4) != kSectionNote) continue;
    uint64_t offset =
        wide ? Little<uint64_t>(table, entry + 0x18) : Little<uint32_t>(table, entry + 0x10);
    uint64_t size =
        wide ? Little<uint64_t>(table, entry + 0x20) : Little<uint32_t>(table, entry + 0x14);
    std::string notes;
    if (size > kMaxNoteSection || !read(offset, static_cast<size_t>(size), notes)) continue;
    if (std::optional<VersionRecord> record = FindInNotes(notes)) return record;
  }
  return std::nullopt;
}

}  // namespace

std::optional<VersionRecord> ParseVersionRecord(std::string_view elf) {
  return FindInElf([elf](uint64_t offset, size_t size, std::string& out) {
    // Checking offset first keeps the subtraction from wrapping, where offset + size could
    // overflow.
    if (offset > elf.size() || size > elf.size() - offset) return false;
    out.assign(elf.substr(offset, size));
    return true;
  });
}

std::optional<VersionRecord> ReadVersionRecord(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<VersionRecord> record =
      FindInElf([fd](uint64_t offset, size_t size, std::string& out) {
        out.assign(size, '\0');
        size_t done = 0;
        // pread may return less than asked, so reading resumes at `done`; 0 means the file ended
        // early.
        while (done < size) {
          ssize_t n =
              ::pread(fd, out.data() + done, size - done, static_cast<off_t>(offset + done));
          if (n <= 0) return false;
          done += static_cast<size_t>(n);
        }
        return true;
      });
  ::close(fd);
  return record;
}

}  // namespace pelmora
