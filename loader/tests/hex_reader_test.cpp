#include "loader/hex_reader.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

using namespace quarlet;

namespace {

using loader_test::ScratchFolder;

// One Intel HEX record with a correct checksum.
std::string Record(int type, int address, const std::vector<uint8_t>& data) {
  char text[16];
  int sum = static_cast<int>(data.size()) + (address >> 8) + (address & 0xFF) + type;
  std::snprintf(text, sizeof text, ":%02X%04X%02X", static_cast<int>(data.size()), address, type);
  std::string line = text;
  for (uint8_t b : data) {
    std::snprintf(text, sizeof text, "%02X", b);
    line += text;
    sum += b;
  }
  std::snprintf(text, sizeof text, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  return line + text + "\n";
}

const std::string kEnd = Record(1, 0, {});

std::string Upper(int high) {
  return Record(4, 0, {static_cast<uint8_t>(high >> 8), static_cast<uint8_t>(high)});
}

std::vector<uint8_t> Bytes(int count, int first) {
  std::vector<uint8_t> data;
  for (int i = 0; i < count; ++i) data.push_back(static_cast<uint8_t>(first + i));
  return data;
}

class HexReaderTest : public ::testing::Test {
 protected:
  // Reads the text as a HEX file; the result, with standard error in err.
  int Read(const std::string& text) {
    path = tmp.Write("user.hex", text);
    testing::internal::CaptureStderr();
    int result = ReadHexFile(path.c_str(), image);
    err = testing::internal::GetCapturedStderr();
    return result;
  }
  // Each text is refused as no HEX file, naming its line.
  struct FormatCase {
    const char* what;
    std::string text;
    int line;
  };
  void ExpectFormatErrors(const std::vector<FormatCase>& cases) {
    for (const FormatCase& c : cases) {
      EXPECT_EQ(Read(c.text), 6) << c.what;
      EXPECT_EQ(err, "Error: unexpected format at line " + std::to_string(c.line) +
                         " in input file (" + path + ")\n")
          << c.what;
    }
  }
  int UsedSectors() const {
    int n = 0;
    for (uint8_t s : image.sectors) {
      EXPECT_TRUE(s == kSectorUsed || s == kSectorUntouched);
      n += s == kSectorUsed;
    }
    return n;
  }

  ScratchFolder tmp;
  FlashImage image;
  std::string path, err;
};

TEST_F(HexReaderTest, RecordAtSegmentEndFillsItsBytesAndMarksOneSector) {
  ASSERT_EQ(Read(Upper(2) + Record(0, 0xFFF0, Bytes(16, 0x10)) + kEnd), 0);
  EXPECT_EQ(err, "");
  for (int i = 0; i < 16; ++i) EXPECT_EQ(image.program[0x2FFF0 + i], 0x10 + i);
  EXPECT_EQ(image.program[0x2FFEF], 0xFF);
  EXPECT_EQ(image.sectors[0x2F], kSectorUsed);
  EXPECT_EQ(UsedSectors(), 1);
  int covered = 0;
  for (uint8_t b : image.program) covered += b != 0xFF;
  EXPECT_EQ(covered, 16);
}

TEST_F(HexReaderTest, RecordAcrossASectorBoundaryMarksBothSectors) {
  ASSERT_EQ(Read(Record(0, 0x1FFC, Bytes(8, 0)) + kEnd), 0);
  EXPECT_EQ(image.sectors[1], kSectorUsed);
  EXPECT_EQ(image.sectors[2], kSectorUsed);
  EXPECT_EQ(UsedSectors(), 2);
}

TEST_F(HexReaderTest, OnlyDataAndWellFormedExtendedAddressRecordsCount) {
  std::string text = Upper(3) + Record(0, 0x0100, {0xAA}) + kEnd +  // end of file: reading goes on
                     Record(4, 0, {0x00, 0x05, 0x00, 0x00}) +       // four bytes: ignored
                     Record(4, 0x0010, {0x00, 0x06}) +              // address not 0: ignored
                     Record(2, 0, {0x10, 0x00}) + Record(3, 0, {0, 0, 0, 0}) +
                     Record(5, 0, {0, 0, 0, 0}) + Record(0x22, 0, {1}) + Record(0, 0x0101, {0xBB});
  ASSERT_EQ(Read(text), 0);
  EXPECT_EQ(image.program[0x30100], 0xAA);
  EXPECT_EQ(image.program[0x30101], 0xBB);
  EXPECT_EQ(UsedSectors(), 1);
}

TEST_F(HexReaderTest, AcceptsLowerCaseCarriageReturnsAndTextAfterTheChecksum) {
  std::string line = Record(0, 0x00AB, {0xCD, 0xEF});
  for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  line.insert(line.size() - 1, "  ; note\r");
  ASSERT_EQ(Read("\nnot a record\n" + line + kEnd), 0);
  EXPECT_EQ(image.program[0xAB], 0xCD);
  EXPECT_EQ(image.program[0xAC], 0xEF);
}

// A UTF-8 byte-order mark before the first line is no part of it. A line
// that holds a record but does not begin with ":" is a damaged record and
// stops the reading; lines of other text are skipped.
TEST_F(HexReaderTest, RecordsCountWhereverALineHoldsThem) {
  const std::string mark = "\xEF\xBB\xBF";
  const std::string data = Record(0, 0x0010, Bytes(16, 0x40));
  const std::string hex = Upper(2) + data + kEnd;
  ASSERT_EQ(Read(hex), 0);
  const FlashImage plain = image;
  ASSERT_EQ(UsedSectors(), 1);
  for (const std::string& text : {mark + hex, mark + "\n" + hex, hex + "Note: made by hand\n",
                                  hex + "Address:0x20000\n", hex + mark + "\n"}) {
    SCOPED_TRACE(text);
    ASSERT_EQ(Read(text), 0) << err;
    EXPECT_EQ(image.program, plain.program);
    EXPECT_EQ(image.sectors, plain.sectors);
  }
  ExpectFormatErrors({
      {"a mark before a later line", Upper(2) + mark + data + kEnd, 2},
      {"two marks", mark + mark + hex, 1},
      {"a blank before the record", Upper(2) + " " + data + kEnd, 2},
      {"text before the record", Upper(2) + "line 2 " + data + kEnd, 2},
      {"the colon lost", Upper(2) + data.substr(1) + kEnd, 2},
      {"the colon lost, blanks after", Upper(2) + "1000100040 \r\n" + kEnd, 2},
      {"hex digits alone", hex + "0F\n", 4},
  });
}

// The longest record, then a megabyte more on its line: the record counts,
// the rest is dropped, and the next line is read as usual.
TEST_F(HexReaderTest, LongestRecordWithAMegabyteAfterIt) {
  std::string longest = Record(0, 0x1000, Bytes(255, 0));
  longest.insert(longest.size() - 1, std::string(1 << 20, 'x'));
  ASSERT_EQ(Read(longest + Record(0, 0x2000, {0x42}) + kEnd), 0) << err;
  EXPECT_EQ(image.program[0x1000], 0x00);
  EXPECT_EQ(image.program[0x10FE], 0xFE);
  EXPECT_EQ(image.program[0x10FF], 0xFF);
  EXPECT_EQ(image.program[0x2000], 0x42);
}

// A line without end takes no memory: of a line of 128 MB (a file of holes,
// as a broken copy may leave) only as much as a record can use is kept, and
// the reading goes on with the next line. Read in a child process, whose
// peak of memory is measured.
TEST_F(HexReaderTest, LineWithoutEndTakesNoMemory) {
  constexpr off_t kLineBytes = off_t{128} << 20;
  std::string record = Record(0, 0x1000, {0x42});
  record.pop_back();  // the line goes on
  const std::string huge = tmp.Write("huge.hex", record);
  ASSERT_EQ(truncate(huge.c_str(), kLineBytes), 0);
  std::ofstream(huge, std::ios::app) << "\n" << kEnd;
  rusage own{}, child{};
  ASSERT_EQ(getrusage(RUSAGE_SELF, &own), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int result = ReadHexFile(huge.c_str(), image);
    _exit(result == 0 && image.program[0x1000] == 0x42 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(wait4(pid, &status, 0, &child), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_LT(child.ru_maxrss - own.ru_maxrss, 32 * 1024);  // kilobytes
}

// A file without an end-of-file record is no whole HEX file: a file of
// another kind, or one cut short. The format error names the line after the
// last one, where the end record was due, or, for a file cut inside a record,
// that record's line.
TEST_F(HexReaderTest, FileWithoutAnEndRecordIsAFormatError) {
  const std::string image = Upper(2) + Record(0, 0, Bytes(16, 0)) + Record(0, 0xFFF0, {1, 2}) +
                            Upper(3) + Record(0, 0, Bytes(16, 0x40));
  ExpectFormatErrors({
      {"empty", "", 1},
      {"text", "Pelmora\nno records here\n", 3},
      {"C source", "int main(void) { return 0; }", 2},
      {"cut after a record", image, 6},
      {"cut after a record, blank lines after", image + "\n\n", 8},
      {"cut inside a record: that record is the fault", image + ":10001000404142", 6},
  });
}

TEST_F(HexReaderTest, EndRecordAloneGivesAnEmptyImage) {
  ASSERT_EQ(Read(kEnd), 0);
  EXPECT_EQ(err, "");
  EXPECT_EQ(UsedSectors(), 0);
  for (uint8_t b : image.program) ASSERT_EQ(b, 0xFF);
}

// A data record without bytes places nothing but goes through the same
// checks, and marks the sectors of its "first" byte and of the byte before it.
TEST_F(HexReaderTest, EmptyDataRecordIsCheckedAndMarksItsSectors) {
  ASSERT_EQ(Read(Record(0, 0x1000, {}) + Upper(7) + Record(0, 0xFFFF, {}) + kEnd), 0);
  EXPECT_EQ(image.sectors[0], kSectorUsed);
  EXPECT_EQ(image.sectors[1], kSectorUsed);
  EXPECT_EQ(image.sectors[0x7F], kSectorUsed);
  EXPECT_EQ(UsedSectors(), 3);
  for (uint8_t b : image.program) ASSERT_EQ(b, 0xFF);

  EXPECT_EQ(Read(Record(0, 0x0000, {})), 9);  // 0 + 0 - 1 wraps past 0xFFFF
  EXPECT_EQ(err, "Error: crossing segment boundary at line 1 in file (" + path + ")\n");
  EXPECT_EQ(Read(Upper(8) + Record(0, 0x0000, {})), 9);
  EXPECT_EQ(Read(Upper(8) + Record(0, 0x0001, {})), 8);  // past the flash
  EXPECT_EQ(err, "Error: out of available memory at line 2 in file (" + path + ")\n");
}

TEST_F(HexReaderTest, BadRecordsGiveTheirCodeLineAndFile) {
  struct Case {
    std::string text;
    int code;
    int line;
  } const cases[] = {
      // Blank lines and lines without ":" count in the line number.
      {"\n\nfoo\n" + Record(0, 0, {1}) + "\n\n\n\n\n\n\n:0100000001FF\n", 7, 12},
      {":0100000001\n", 6, 1},    // checksum missing
      {":01000\n", 6, 1},         // header cut short
      {":01000000G1FE\n", 6, 1},  // not a hexadecimal digit
      {":0 0000000100\n", 6, 1},  // a blank inside a field
      {Upper(1) + Record(0, 0xFFF0, Bytes(32, 0)), 9, 2},
      {Upper(8) + Record(0, 0, {1}), 8, 2},
      {Upper(0xFFFF) + Record(0, 0xFFF0, Bytes(16, 0)), 8, 2},  // would wrap past 4 GB
      {Upper(7) + Record(0, 0xFFF9, Bytes(8, 0)), 9, 2},        // the flash ends at a segment end
  };
  const char* format[] = {nullptr,
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr,
                          "Error: unexpected format at line %d in input file (%s)\n",
                          "Error: invalid checksum at line %d in input file (%s)\n",
                          "Error: out of available memory at line %d in file (%s)\n",
                          "Error: crossing segment boundary at line %d in file (%s)\n"};
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.text), c.code) << c.text;
    char expected[512];
    std::snprintf(expected, sizeof expected, format[c.code], c.line, path.c_str());
    EXPECT_EQ(err, expected) << c.text;
  }
}

TEST_F(HexReaderTest, MissingFileIsCodeFive) {
  std::string missing = tmp.File("none.hex");
  testing::internal::CaptureStderr();
  EXPECT_EQ(ReadHexFile(missing.c_str(), image), 5);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: cannot open input file (" + missing + ")\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(ReadHexFile(tmp.Path().c_str(), image), 5);  // a folder
  testing::internal::GetCapturedStderr();
}

TEST_F(HexReaderTest, ImageAndMapAreResetBeforeReading) {
  ASSERT_EQ(Read(Record(0, 0, {1}) + kEnd), 0);
  ASSERT_EQ(Read(Record(0, 0x2000, {2}) + kEnd), 0);
  EXPECT_EQ(image.program[0], 0xFF);
  EXPECT_EQ(image.sectors[0], kSectorUntouched);
  EXPECT_EQ(UsedSectors(), 1);
}

}  // namespace
