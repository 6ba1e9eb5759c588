// The builder's Intel HEX reading rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resbuilder/sonaveth/flash_space.h"
#include "resbuilder/hex_reader.h"

namespace gastrel::test {
namespace {

std::string Record(uint8_t type, uint16_t address, const std::vector<uint8_t>& data) {
  std::string line = sonaveth::HexRecord(type, address, data.data(), data.size());
  line.pop_back();  // the line feed
  return line;
}
std::string Upper(uint16_t value) { return Record(0x04, 0, {uint8_t(value >> 8), uint8_t(value)}); }

class HexReaderTest : public ::testing::Test {
 protected:
  // Feeds the lines; the first error number, or 0.
  int Read(const std::vector<std::string>& lines) {
    HexRecordReader reader(placed_);
    for (const std::string& line : lines)
      if (int error = reader.ReadRecord(line)) return error;
    return 0;
  }
  uint8_t At(uint32_t address) const { return placed_.resource[address - kResourceBase]; }
  PlacedData placed_;
};

TEST_F(HexReaderTest, RecordsThatCross64KWithAnUpperRecordStayContiguousAndKeepFFData) {
  const std::vector<uint8_t> ff(16, 0xFF);
  ASSERT_EQ(
      Read({Upper(3), Record(0, 0xFFE0, {1, 2}), Record(0, 0xFFE2, std::vector<uint8_t>(14, 0xFF)),
            Record(0, 0xFFF0, ff), Upper(4), Record(0, 0x0000, {9})}),
      0);
  EXPECT_EQ(At(0x3FFE0), 1);
  EXPECT_EQ(At(0x40000), 9);
  EXPECT_EQ(placed_.resourceEnd, 0x10001u);
}

TEST_F(HexReaderTest, AfterAJumpRecordsOfFFOnlyAreSkipped) {
  ASSERT_EQ(Read({Upper(3), Record(0, 0x0000, {1, 2}), Record(0, 0x0010, {0xFF, 0xFF}),
                  Record(0, 0x0020, {0xFF, 7})}),
            0);
  EXPECT_EQ(placed_.resourceEnd, 0x22u);  // the skipped record does not count
  EXPECT_EQ(At(0x30021), 7);
  // Once a jump was seen, skipping stays on even for records that follow on.
  PlacedData again;
  HexRecordReader reader(again);
  for (const auto& line :
       {Upper(3), Record(0, 0x0000, {1}), Record(0, 0x0005, {2}), Record(0, 0x0006, {0xFF})})
    ASSERT_EQ(reader.ReadRecord(line), 0);
  EXPECT_EQ(again.resourceEnd, 6u);
}

TEST_F(HexReaderTest, RecordsBelowTheResourceAreaAreIgnoredWithoutAdvancing) {
  // Had the ignored record advanced the current address, the 0xFF record
  // would look like a jump and be skipped.
  ASSERT_EQ(Read({Upper(2), Record(0, 0x0000, {5, 5}), Upper(3), Record(0, 0x0000, {0xFF})}), 0);
  EXPECT_EQ(placed_.resourceEnd, 1u);
}

TEST_F(HexReaderTest, DataBeyond7FFFFIsOutOfDataMemory) {
  EXPECT_EQ(Read({Upper(7), Record(0, 0xFFF8, std::vector<uint8_t>(16, 0))}), 13);
  EXPECT_EQ(Read({Upper(8), Record(0, 0x0000, {1})}), 13);
  PlacedData fits;
  HexRecordReader reader(fits);
  ASSERT_EQ(reader.ReadRecord(Upper(7)), 0);
  EXPECT_EQ(reader.ReadRecord(Record(0, 0xFFF8, std::vector<uint8_t>(8, 0x11))), 0);
  EXPECT_EQ(fits.resourceEnd, 0x50000u);
}

TEST_F(HexReaderTest, SlotTableIsFilledAndNeverWrittenPastItsEnd) {
  ASSERT_EQ(Read({Upper(0xF), Record(0, 0x0000, {0x00, 0x00, 0x03, 0x00, 0x10, 0x00, 0x03}),
                  Record(0, 0xFFFC, {1, 2, 3, 4, 5, 6, 7, 8}), Upper(0x10), Record(0, 0, {1})}),
            0);
  uint32_t value = 0;
  ASSERT_TRUE(placed_.Slot(0, value));
  EXPECT_EQ(value, 0x30000u);
  EXPECT_FALSE(placed_.Slot(1, value));  // only three of its four bytes were filled
  ASSERT_TRUE(placed_.Slot(0x3FFF, value));
  EXPECT_EQ(value, 0x04030201u);
  EXPECT_FALSE(placed_.Slot(0x4000, value));
}

TEST_F(HexReaderTest, UpperRecordsOfAnotherShapeAndOtherTypesAreIgnored) {
  ASSERT_EQ(
      Read({Record(0x04, 0x0001, {0, 3}), Record(0x04, 0, {0, 3, 0}), Record(0x05, 0, {0, 3, 0, 0}),
            Record(0x02, 0, {0x30, 0}), Record(0, 0x0000, {1}), Record(0x01, 0, {})}),
      0);
  EXPECT_EQ(placed_.resourceEnd, 0u);
}

TEST_F(HexReaderTest, LowerCaseDigitsAndTextAfterTheChecksumAreAccepted) {
  ASSERT_EQ(Read({":020000040003f7", ":02000000abcd86\r", ":01000200ee0f trailing"}), 0);
  EXPECT_EQ(At(0x30000), 0xAB);
  EXPECT_EQ(At(0x30001), 0xCD);
  EXPECT_EQ(At(0x30002), 0xEE);
}

TEST_F(HexReaderTest, MalformedRecordsAndBadChecksums) {
  const struct {
    const char* line;
    int error;
  } cases[] = {
      {"", 11},
      {"020000040003F7", 11},  // no colon
      {":020000", 11},         // fewer than four fields
      {":0200000400", 11},     // data missing
      {":020000040003", 11},
      {":0200000400G3F7", 11},  // not a hexadecimal digit
      {":020000040003F8", 12},  // sum is not 0
      {":00000001FE", 12},      // checksum checked on ignored types too
  };
  for (const auto& c : cases) {
    PlacedData placed;
    HexRecordReader reader(placed);
    EXPECT_EQ(reader.ReadRecord(c.line), c.error) << c.line;
  }
}

}  // namespace
}  // namespace gastrel::test
