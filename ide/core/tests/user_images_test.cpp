/*
 * Builds small Windows bitmaps byte by byte in memory and checks how they are decoded, refused,
 * cut into images and loaded from disk. Bmp lays out a file from its header values, palette and
 * rows, and Decoded turns it into 32-bit pixels to compare. The refusal cases mostly start from a
 * valid file and damage one byte at a fixed header position, so they depend on the exact layout
 * Bmp writes.
 */
#include "ide/core/user_images.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/user_files.h"
#include "test_support/scratch_folder.h"

namespace obrenta {
namespace {

// Low byte first, as bitmap files store numbers: 0x1234 becomes 0x34, 0x12. Bits above the low 16
// are dropped.
void Put16(std::string& bytes, uint32_t value) {
  bytes += static_cast<char>(value & 0xFF);
  bytes += static_cast<char>(value >> 8 & 0xFF);
}
void Put32(std::string& bytes, uint32_t value) {
  Put16(bytes, value & 0xFFFF);
  Put16(bytes, value >> 16);
}

// A Windows bitmap: file header, 40-byte information header, the colour
// table (blue, green, red, 0 each) and the rows as stored, each padded to
// four bytes here.
std::string Bmp(int32_t width, int32_t height, uint16_t bits, const std::vector<uint32_t>& palette,
                const std::vector<std::string>& rows, uint32_t compression = 0) {
  std::string pixels;
  for (std::string row : rows) {
    // Rounds up to a multiple of four: a row of two 24-bit pixels grows from 6 bytes to 8, and a
    // row of 8 stays as it is.
    row.resize((row.size() + 3) / 4 * 4, '\0');
    pixels += row;
  }
  // Where the pixels start: 54 without a palette, 70 with four colours. The three colour masks of
  // compression 3 are passed as the palette too, and so land right behind the header, at 54 to 65.
  uint32_t offset = 14 + 40 + static_cast<uint32_t>(palette.size()) * 4;
  std::string bytes = "BM";
  Put32(bytes, offset + static_cast<uint32_t>(pixels.size()));
  Put32(bytes, 0);
  Put32(bytes, offset);
  Put32(bytes, 40);
  Put32(bytes, static_cast<uint32_t>(width));
  // A negative height marks rows stored from the top down; the cast keeps its two's complement
  // bits.
  Put32(bytes, static_cast<uint32_t>(height));
  Put16(bytes, 1);
  Put16(bytes, bits);
  Put32(bytes, compression);
  Put32(bytes, static_cast<uint32_t>(pixels.size()));
  Put32(bytes, 2835);
  Put32(bytes, 2835);
  Put32(bytes, static_cast<uint32_t>(palette.size()));
  Put32(bytes, 0);
  // Written low byte first, 0x00RRGGBB comes out as blue, green, red, 0. The same order suits the
  // colour masks.
  for (uint32_t colour : palette) Put32(bytes, colour & 0x00FFFFFF);
  return bytes + pixels;
}

// Bytes written as numbers (literals would stop at the first zero).
std::string B(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes += static_cast<char>(value);
  return bytes;
}

// Pixels are 0xAARRGGBB, so opaque red is 0xFFFF0000.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;
constexpr uint32_t kClear = 0x00000000;

// A failed decode is reported with its error text, and the empty bitmap returned lets the calling
// test go on to its own comparisons instead of reading an empty optional.
Bitmap Decoded(const std::string& bytes) {
  std::string error;
  std::optional<Bitmap> bitmap = DecodeBmp(bytes, error);
  EXPECT_TRUE(bitmap.has_value()) << error;
  return bitmap.value_or(Bitmap{});
}

// Every depth the decoder takes, bottom-up and top-down; light grey is the
// transparent background.
TEST(UserImagesTest, DecodesEveryDepthToTheSamePixels) {
  // Top row: red, grey; bottom row: green, blue.
  const Bitmap expected{2, 2, {kRed, kClear, kGreen, kBlue}};
  // Indexes 0 to 3 are red, grey, green and blue, so the bottom row, stored first, is 2, 3 and the
  // top row 0, 1. At 4 bits the left pixel is in the high half of the byte: 0x23 is green, then
  // blue.
  const std::vector<uint32_t> palette{0x00FF0000, 0x00C0C0C0, 0x0000FF00, 0x000000FF};
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"24-bit", Bmp(2, 2, 24, {}, {B({0, 255, 0, 255, 0, 0}), B({0, 0, 255, 192, 192, 192})})},
      {"24-bit top-down",
       Bmp(2, -2, 24, {}, {B({0, 0, 255, 192, 192, 192}), B({0, 255, 0, 255, 0, 0})})},
      {"32-bit without alpha",
       Bmp(2, 2, 32, {}, {B({0, 255, 0, 0, 255, 0, 0, 0}), B({0, 0, 255, 0, 192, 192, 192, 0})})},
      {"32-bit with the plain colour masks",
       Bmp(2, 2, 32, {0x00FF0000, 0x0000FF00, 0x000000FF},
           {B({0, 255, 0, 0, 255, 0, 0, 0}), B({0, 0, 255, 0, 192, 192, 192, 0})}, 3)},
      {"8-bit", Bmp(2, 2, 8, palette, {B({2, 3}), B({0, 1})})},
      {"4-bit", Bmp(2, 2, 4, palette, {B({0x23}), B({0x01})})},
  };
  for (const Case& c : cases) EXPECT_EQ(Decoded(c.bytes), expected) << c.name;

  // One bit a pixel: the bits run from the high one; rows are padded.
  Bitmap mono = Decoded(Bmp(9, 1, 1, {0x000000FF, 0x00FF0000}, {B({0xA0, 0x80})}));
  // 0xA0 is 10100000 and 0x80 supplies the ninth bit, so pixels 0, 2 and 8 take colour 1, red, and
  // the others colour 0, blue.
  EXPECT_EQ(mono.pixels,
            (std::vector<uint32_t>{kRed, kBlue, kRed, kBlue, kBlue, kBlue, kBlue, kBlue, kRed}));
  // A 32-bit bitmap with alpha keeps it; light grey is transparent all the same.
  Bitmap alpha = Decoded(Bmp(2, 1, 32, {}, {B({0, 0, 255, 0x80, 192, 192, 192, 255})}));
  // The red value stays 0xFF beside alpha 0x80: colours are not scaled by their alpha.
  EXPECT_EQ(alpha.pixels, (std::vector<uint32_t>{0x80FF0000, kClear}));
}

TEST(UserImagesTest, BadBitmapsAreRefusedWithTheirReason) {
  // Sixteen 24-bit pixels fill 48 bytes, which needs no padding, so cutting the last byte removes
  // part of a pixel.
  std::string good = Bmp(16, 1, 24, {}, {std::string(48, '\x10')});
  std::string truncatedPixels = good.substr(0, good.size() - 1);
  std::string hugeWidth = good;
  // The width takes bytes 18 to 21, low byte first. 0x7F in the top byte makes it huge yet still
  // positive as a signed number.
  hugeWidth[21] = '\x7F';  // width 0x7F000010
  std::string badOffset = good;
  // Byte 13 is the top byte of the pixel offset at 10 to 13, which moves from 54 to far beyond the
  // end.
  badOffset[13] = '\x7F';
  std::string tinyHeader = good;
  tinyHeader[14] = 12;  // the 12-byte header of old bitmaps
  // With one colour in the table, index 0 is valid and index 5 is not.
  std::string badIndex = Bmp(2, 1, 8, {0x00FF0000}, {B({0, 5})});
  std::string longTable = Bmp(2, 1, 8, {0x00FF0000}, {B({0, 0})});
  // The colour count starts at byte 46, 32 bytes into the information header. 64 colours need 256
  // bytes, but the pixels begin 4 bytes after the header.
  longTable[46] = '\x40';  // 64 colours, where there is room for one
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"empty", "", "not a Windows bitmap"},
      {"other format", "GIF89a" + std::string(60, '\0'), "not a Windows bitmap"},
      {"header cut", good.substr(0, 30), "not a Windows bitmap"},
      {"old header", tinyHeader, "header"},
      {"compressed", Bmp(2, 1, 8, {0}, {B({0, 0})}, 1), "compressed"},
      {"24-bit with colour masks", Bmp(2, 1, 24, {0x00FF0000, 0x0000FF00, 0x000000FF}, {B({0, 0, 0, 0, 0, 0})}, 3),
       "compressed"},
      {"other colour masks", Bmp(2, 1, 32, {0x000000FF, 0x0000FF00, 0x00FF0000}, {B({0, 0, 0, 0, 0, 0, 0, 0})}, 3),
       "colour masks"},
      {"16-bit", Bmp(2, 1, 16, {}, {B({0, 0, 0, 0})}), "bits a pixel"},
      {"no width", Bmp(0, 1, 24, {}, {B({0})}), "no pixels"},
      {"no height", Bmp(2, 0, 24, {}, {}), "no pixels"},
      {"pixels cut", truncatedPixels, "past the end"},
      {"huge width", hugeWidth, "larger than its file"},
      {"pixels beyond the file", badOffset, "past the end"},
      {"colour table too long", longTable, "colour table"},
      {"index beyond the table", badIndex, "names no colour"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(DecodeBmp(c.bytes, error).has_value()) << c.name;
    // The reason has to appear within the message, so a bitmap refused on other grounds than its
    // case names still fails.
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

TEST(UserImagesTest, StripIsCutIntoImagesSixteenPixelsWide) {
  std::string row;
  // Each pixel's red value is its own column number, so a cut image shows which columns it came
  // from.
  for (int x = 0; x < 40; ++x) row += std::string{'\0', '\0', static_cast<char>(x)};
  Bitmap strip = Decoded(Bmp(40, 1, 24, {}, {row}));
  EXPECT_EQ(UserImageCount(strip), 2);  // the last 8 columns make no image
  Bitmap second = UserImage(strip, 1);
  EXPECT_EQ(second.width, 16);
  EXPECT_EQ(second.height, 1);
  // Image 1 spans columns 16 to 31, hence red 0x10 in its first pixel and 0x1F in its last.
  EXPECT_EQ(second.pixels.front(), 0xFF100000u);
  EXPECT_EQ(second.pixels.back(), 0xFF1F0000u);
  // An index outside 0 to count - 1 gives an image without pixels.
  EXPECT_TRUE(UserImage(strip, 2).pixels.empty());
  EXPECT_TRUE(UserImage(strip, -1).pixels.empty());
}

TEST(UserImagesTest, FileIsMissingLoadedOrUnusable) {
  pelmora::test::ScratchFolder scratch;
  // An absent file has a state of its own, apart from Unusable, which carries an error text.
  EXPECT_EQ(LoadUserImages(scratch / "UserImages.bmp").state, UserImages::State::Missing);

  // 32 pixels of 3 bytes make rows of 96 bytes, enough for two images.
  std::string strip = Bmp(32, 16, 24, {}, std::vector<std::string>(16, std::string(96, '\x20')));
  ASSERT_TRUE(pelmora::ReplaceFileWhole(scratch / "UserImages.bmp", strip));
  UserImages loaded = LoadUserImages(scratch / "UserImages.bmp");
  EXPECT_EQ(loaded.state, UserImages::State::Loaded);
  EXPECT_EQ(UserImageCount(loaded.strip), 2);

  // The largest file allowed is read; one byte more is not.
  std::string largest = strip + std::string(kMaxUserImagesFileSize - strip.size(), '\0');
  // The zeros added behind the pixels bring the file up to the limit, so this also shows that
  // extra bytes after the pixel data are accepted.
  ASSERT_TRUE(pelmora::ReplaceFileWhole(scratch / "largest.bmp", largest));
  EXPECT_EQ(LoadUserImages(scratch / "largest.bmp").state, UserImages::State::Loaded);
  ASSERT_TRUE(pelmora::ReplaceFileWhole(scratch / "large.bmp", largest + '\0'));

  // A folder with a bitmap's name: the path exists, but there is no file to read.
  std::filesystem::create_directories(scratch / "folder.bmp");
  struct Case {
    std::string file;
    std::string bytes;  // empty: as it is
    const char* reason;
  } cases[] = {
      {"large.bmp", "", "larger than 819200 bytes"},
      {"text.bmp", "not a bitmap", "not a Windows bitmap"},
      {"narrow.bmp", Bmp(15, 1, 24, {}, {std::string(45, '\x10')}), "narrower than one image"},
      {"folder.bmp", "", "not a regular file"},
  };
  for (const Case& c : cases) {
    if (!c.bytes.empty()) { ASSERT_TRUE(pelmora::ReplaceFileWhole(scratch / c.file, c.bytes)); }
    UserImages images = LoadUserImages(scratch / c.file);
    EXPECT_EQ(images.state, UserImages::State::Unusable) << c.file;
    EXPECT_NE(images.error.find(c.reason), std::string::npos) << c.file << ": " << images.error;
  }
}

}  // namespace
}  // namespace obrenta
