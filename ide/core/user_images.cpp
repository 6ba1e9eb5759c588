/*
 * Decodes a Windows bitmap held in memory into top-down pixels and cuts the result into images of
 * equal width. Loading checks the file's type and size, reads it whole, decodes it and turns down
 * a strip too narrow for one image. The decoder measures header, rows and colour table against the
 * byte count first, and its pixel loop relies on those checks. An absent file is a state of its
 * own and carries no reason text.
 */
#include "ide/core/user_images.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/user_files.h"

namespace obrenta {

namespace {

constexpr uint32_t kTransparent = 0x00000000;
constexpr uint32_t kToolbarBackground = 0xFFC0C0C0;

uint32_t Read16(std::string_view bytes, size_t at) {
  // Low byte first. The casts matter where char is signed: 0xC0 would otherwise widen to a
  // negative number and set all the higher bits. The caller must have checked that both bytes
  // exist.
  return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8;
}

uint32_t Read32(std::string_view bytes, size_t at) {
  return Read16(bytes, at) | Read16(bytes, at + 2) << 16;
}

// A colour given as 0x..RRGGBB, fully opaque unless it is the background.
uint32_t Opaque(uint32_t colour) {
  uint32_t pixel = 0xFF000000u | (colour & 0x00FFFFFF);
  // The alpha is forced to 0xFF before the comparison, so the background is recognised whatever
  // alpha came in.
  return pixel == kToolbarBackground ? kTransparent : pixel;
}

// The colour of the three bytes blue, green, red.
uint32_t ColourAt(const uint8_t* bgr) {
  return static_cast<uint32_t>(bgr[2]) << 16 | static_cast<uint32_t>(bgr[1]) << 8 | bgr[0];
}

// Sets the reason and yields the empty result, so that each rejection in the decoder is a single
// return.
std::optional<Bitmap> Fail(std::string& error, const char* reason) {
  error = reason;
  return std::nullopt;
}

// The header fields the decoder uses.
struct BmpHeader {
  uint32_t dataOffset = 0;
  uint32_t headerSize = 0;
  int32_t width = 0;
  int32_t height = 0;  // negative: top row first
  uint32_t bitsPerPixel = 0;
  uint32_t compression = 0;
  uint32_t paletteSize = 0;
};

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionBitfields = 3;  // colour masks after the header

// Whether a 32-bit bitmap whose header says it has colour masks has the
// plain ones (red, green and blue bytes where they always are), as many
// editors write them. The masks follow the 40-byte header, or are its
// continuation in the longer ones: in the file, they stand at the same place.
bool HasPlainColourMasks(std::string_view bytes) {
  constexpr size_t kMasks = kFileHeaderSize + kInfoHeaderSize;
  // The length is tested first because the decoder guarantees only 54 bytes, while the three masks
  // end at byte 66.
  return bytes.size() >= kMasks + 12 && Read32(bytes, kMasks) == 0x00FF0000 &&
         Read32(bytes, kMasks + 4) == 0x0000FF00 && Read32(bytes, kMasks + 8) == 0x000000FF;
}

}  // namespace

std::optional<Bitmap> DecodeBmp(std::string_view bytes, std::string& error) {
  // These 54 bytes cover every fixed offset read below, and keep the subtraction in the header
  // size check from wrapping.
  if (bytes.size() < kFileHeaderSize + kInfoHeaderSize || bytes.substr(0, 2) != "BM")
    return Fail(error, "it is not a Windows bitmap");
  BmpHeader h;
  h.dataOffset = Read32(bytes, 10);
  h.headerSize = Read32(bytes, 14);
  h.width = static_cast<int32_t>(Read32(bytes, 18));
  h.height = static_cast<int32_t>(Read32(bytes, 22));
  h.bitsPerPixel = Read16(bytes, 28);
  h.compression = Read32(bytes, 30);
  h.paletteSize = Read32(bytes, 46);
  if (h.headerSize < kInfoHeaderSize || h.headerSize > bytes.size() - kFileHeaderSize)
    return Fail(error, "its header is not one of a Windows bitmap");
  if (h.compression == kCompressionBitfields && h.bitsPerPixel == 32) {
    if (!HasPlainColourMasks(bytes)) return Fail(error, "its colour masks are not the plain ones");
  } else if (h.compression != kCompressionNone) {
    return Fail(error, "it is compressed");
  }
  if (h.bitsPerPixel != 1 && h.bitsPerPixel != 4 && h.bitsPerPixel != 8 && h.bitsPerPixel != 24 &&
      h.bitsPerPixel != 32)
    return Fail(error, "it has a number of bits a pixel that is not 1, 4, 8, 24 or 32");
  // INT32_MIN is turned down because its negation, needed for the height of a top-down bitmap,
  // does not fit in 32 bits.
  if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN)
    return Fail(error, "it has no pixels");
  const size_t width = static_cast<size_t>(h.width);
  const size_t height = static_cast<size_t>(h.height < 0 ? -h.height : h.height);
  // The sizes below are bounded by the file's, so none of them overflows.
  if (width > bytes.size() * 8 || height > bytes.size())
    return Fail(error, "it is larger than its file");
  // Rows are padded to whole 4-byte units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
  // units, so 12 bytes.
  const size_t stride = (width * h.bitsPerPixel + 31) / 32 * 4;
  // Dividing the bytes left by the height avoids multiplying stride by height; the height is known
  // not to be 0 here. The first test keeps the subtraction from wrapping.
  if (h.dataOffset > bytes.size() || stride > (bytes.size() - h.dataOffset) / height)
    return Fail(error, "its pixels run past the end of the file");

  std::vector<uint32_t> palette;
  if (h.bitsPerPixel <= 8) {
    // A palette size of 0 stands for the full table, such as 16 colours at 4 bits a pixel.
    size_t colours = h.paletteSize ? h.paletteSize : size_t{1} << h.bitsPerPixel;
    size_t start = kFileHeaderSize + h.headerSize;
    if (colours > 256 || start + colours * 4 > h.dataOffset)
      return Fail(error, "its colour table does not fit before its pixels");
    for (size_t i = 0; i < colours; ++i)
      palette.push_back(
          Opaque(ColourAt(reinterpret_cast<const uint8_t*>(bytes.data() + start + i * 4))));
  }

  Bitmap bitmap{static_cast<int>(width), static_cast<int>(height), {}};
  bitmap.pixels.resize(width * height);
  bool anyAlpha = false;
  for (size_t row = 0; row < height; ++row) {
    // Maps the output row to its place in the file: in a bottom-up bitmap 3 rows high, output row
    // 0 is stored row 2.
    size_t stored = h.height < 0 ? row : height - 1 - row;
    const auto* line =
        reinterpret_cast<const uint8_t*>(bytes.data() + h.dataOffset + stored * stride);
    for (size_t x = 0; x < width; ++x) {
      uint32_t& pixel = bitmap.pixels[row * width + x];
      if (h.bitsPerPixel <= 8) {
        size_t bit = x * h.bitsPerPixel;
        // The leftmost pixel sits in the highest bits of a byte. At 4 bits a pixel, x = 1 gives
        // bit 4 and a shift of 8 - 4 - 4 = 0, so the low half is taken.
        unsigned index =
            (line[bit / 8] >> (8 - h.bitsPerPixel - bit % 8)) & ((1u << h.bitsPerPixel) - 1);
        // The table may hold fewer colours than the bits can number, so the index needs its own
        // check.
        if (index >= palette.size()) return Fail(error, "a pixel names no colour of its table");
        pixel = palette[index];
      } else {
        const uint8_t* p = line + x * (h.bitsPerPixel / 8);
        if (h.bitsPerPixel == 32) {
          // Whether alpha is in use is known only after the last pixel, so the raw byte is stored
          // here and settled in a second pass.
          anyAlpha = anyAlpha || p[3] != 0;
          pixel = static_cast<uint32_t>(p[3]) << 24 | ColourAt(p);
        } else {
          pixel = Opaque(ColourAt(p));
        }
      }
    }
  }
  // A 32-bit bitmap with every alpha byte 0 leaves the byte unused: opaque.
  // Where it uses them, the background stays transparent all the same.
  if (h.bitsPerPixel == 32)
    for (uint32_t& pixel : bitmap.pixels)
      if (!anyAlpha || Opaque(pixel) == kTransparent) pixel = Opaque(pixel);
  return bitmap;
}

int UserImageCount(const Bitmap& strip) { return strip.width / kUserImageWidth; }

Bitmap UserImage(const Bitmap& strip, int index) {
  Bitmap image;
  // An index outside the strip yields an empty bitmap, 0 by 0 without pixels.
  if (index < 0 || index >= UserImageCount(strip)) return image;
  image.width = kUserImageWidth;
  image.height = strip.height;
  for (int y = 0; y < strip.height; ++y)
    for (int x = 0; x < kUserImageWidth; ++x)
      image.pixels.push_back(
          strip.pixels[static_cast<size_t>(y) * static_cast<size_t>(strip.width) +
                       static_cast<size_t>(index * kUserImageWidth + x)]);
  return image;
}

UserImages LoadUserImages(const std::string& path) {
  UserImages images;
  struct stat info;
  bool found = ::stat(path.c_str(), &info) == 0;
  // Only a path that does not exist counts as missing; another failure, such as a denied
  // permission, is reported as unusable.
  if (!found && (errno == ENOENT || errno == ENOTDIR)) return images;
  auto unusable = [&images](std::string reason) {
    images.state = UserImages::State::Unusable;
    images.error = std::move(reason);
    return images;
  };
  const std::string tooLarge =
      "it is larger than " + std::to_string(kMaxUserImagesFileSize) + " bytes";
  if (!found) return unusable(std::string("it cannot be read: ") + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return unusable("it is not a regular file");
  // Tested before reading, so that a file already too large is not brought into memory.
  if (static_cast<unsigned long long>(info.st_size) > kMaxUserImagesFileSize)
    return unusable(tooLarge);
  std::string bytes;
  if (!pelmora::ReadFileWhole(path, bytes))
    return unusable(std::string("it cannot be read: ") + std::strerror(errno));
  if (bytes.size() > kMaxUserImagesFileSize) return unusable(tooLarge);  // grew meanwhile
  std::string error;
  std::optional<Bitmap> strip = DecodeBmp(bytes, error);
  if (!strip) return unusable(error);
  // A strip 15 pixels wide decodes well but holds 15 / 16 = 0 images.
  if (UserImageCount(*strip) == 0)
    return unusable("it is narrower than one image of " + std::to_string(kUserImageWidth) +
                    " pixels");
  images.state = UserImages::State::Loaded;
  images.strip = std::move(*strip);
  return images;
}

}  // namespace obrenta
