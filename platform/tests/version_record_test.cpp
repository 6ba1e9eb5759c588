/*
 * Checks the version record parser against small ELF images built in memory. One helper writes
 * little-endian numbers, and the note, the record body and the file around them are built on it.
 * The tests pass the bytes on whole, cut or altered, and expect a full record or none.
 */
#include "platform/version_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace pelmora {
namespace {

// Stores the low `size` bytes of the value, lowest first, and grows the string with zeros where
// needed, so writing at its end appends.
void Put(std::string& bytes, size_t at, uint64_t value, int size) {
  if (bytes.size() < at + size) bytes.resize(at + size, '\0');
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// The stored sizes count the owner's closing NUL but not the padding to four bytes, which a reader
// must add: the "GNU" note below takes 12 + 4 + 20 = 36 bytes.
std::string Note(const std::string& owner, uint32_t type, const std::string& desc) {
  std::string note;
  Put(note, 0, owner.size() + 1, 4);
  Put(note, 4, desc.size(), 4);
  Put(note, 8, type, 4);
  note += owner;
  note += '\0';
  note.resize((note.size() + 3) & ~size_t{3}, '\0');
  note += desc;
  note.resize((note.size() + 3) & ~size_t{3}, '\0');
  return note;
}

std::string RecordDesc(const std::string& texts) {
  std::string desc;
  for (uint16_t word : {1, 2, 3, 4, 5, 6, 7, 8}) Put(desc, desc.size(), word, 2);
  return desc + texts;
}

// A little-endian ELF file of 64 bits (or 32) with one note section holding
// the given notes, behind a section of another type.
std::string Elf(const std::string& notes, bool wide = true) {
  const size_t headerSize = wide ? 64 : 52, entrySize = wide ? 64 : 40;
  // Split in two because E is a hex digit and would be taken into the escape before it.
  std::string elf =
      "\x7f"
      "ELF";
  elf += static_cast<char>(wide ? 2 : 1);
  elf += '\x01';
  elf.resize(headerSize, '\0');
  const size_t notesAt = headerSize, tableAt = notesAt + ((notes.size() + 7) & ~size_t{7});
  elf += notes;
  elf.resize(tableAt, '\0');
  Put(elf, wide ? 0x28 : 0x20, tableAt, wide ? 8 : 4);
  Put(elf, wide ? 0x3A : 0x2E, entrySize, 2);
  Put(elf, wide ? 0x3C : 0x30, 2, 2);
  Put(elf, tableAt + 4, 1, 4);  // a program-data section first
  const size_t note = tableAt + entrySize;
  Put(elf, note + 4, 7, 4);
  Put(elf, note + (wide ? 0x18 : 0x10), notesAt, wide ? 8 : 4);
  Put(elf, note + (wide ? 0x20 : 0x14), notes.size(), wide ? 8 : 4);
  // Fills up the last entry, so the file ends exactly with its section table and every shorter
  // copy cuts into that table.
  elf.resize(note + entrySize, '\0');
  return elf;
}

// The 43 bytes include the NUL after Odd; the one added is an empty text that closes the list.
const std::string kTexts = std::string("FileDescription=Driver\0ProductName=Kit\0Odd\0", 43) + '\0';

TEST(VersionRecordTest, ReadsTheVersionsAndTextsOfTheNote) {
  for (bool wide : {true, false}) {
    std::string notes =
        Note("GNU", 3, "0123456789abcdef0123") + Note("Pelmora", 1, RecordDesc(kTexts));
    std::optional<VersionRecord> record = ParseVersionRecord(Elf(notes, wide));
    ASSERT_TRUE(record) << wide;
    EXPECT_EQ(record->fileVersion, (std::array<uint16_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(record->productVersion, (std::array<uint16_t, 4>{5, 6, 7, 8}));
    EXPECT_EQ(record->strings.at("FileDescription"), "Driver");
    EXPECT_EQ(record->strings.at("ProductName"), "Kit");
    EXPECT_EQ(record->strings.size(), 2u);  // a text without "=" is passed over
  }
}

TEST(VersionRecordTest, FilesWithoutARecordHaveNone) {
  // "too short" keeps 15 of the 16 version bytes; the last two cases overwrite or drop the closing
  // empty text.
  const std::string good = RecordDesc(kTexts);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"text", "hello, this is not an ELF file at all, not even close to one.........."},
      {"other owner", Elf(Note("Pelmorb", 1, good))},
      {"other type", Elf(Note("Pelmora", 2, good))},
      {"too short", Elf(Note("Pelmora", 1, good.substr(0, 15)))},
      {"open text", Elf(Note("Pelmora", 1, good.substr(0, good.size() - 1) + "x"))},
      {"no closing text", Elf(Note("Pelmora", 1, good.substr(0, good.size() - 1)))},
  };
  for (const Case& c : cases) EXPECT_FALSE(ParseVersionRecord(c.bytes)) << c.what;
}

// Cut or damaged anywhere, the file gives no record or a whole one, and the
// reader never reads outside it (the sanitizer build checks that).
TEST(VersionRecordTest, DamagedFilesAreReadSafely) {
  const std::string elf = Elf(Note("Pelmora", 1, RecordDesc(kTexts)));
  for (size_t size = 0; size < elf.size(); ++size)
    EXPECT_FALSE(ParseVersionRecord(elf.substr(0, size))) << size;
  for (size_t at = 0; at < elf.size(); ++at) {
    for (unsigned char value : {0x00, 0x7F, 0xFF}) {
      std::string damaged = elf;
      damaged[at] = static_cast<char>(value);
      if (std::optional<VersionRecord> record = ParseVersionRecord(damaged)) {
        // None of the three values is "=", so damage can spoil a pair but never make a third.
        EXPECT_LE(record->strings.size(), 2u);
      }
    }
  }
}

TEST(VersionRecordTest, UnreadableFilesHaveNone) {
  EXPECT_FALSE(ReadVersionRecord("/nonexistent/file"));
  EXPECT_FALSE(ReadVersionRecord("/"));
}

}  // namespace
}  // namespace pelmora
