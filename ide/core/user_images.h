// The user's own button images: "UserImages.bmp" beside the program, a
// Windows bitmap that holds images 16 pixels wide side by side. The toolbars
// show them on the buttons the user gave one to (Customize).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace obrenta {

// A larger file is not read.
constexpr size_t kMaxUserImagesFileSize = 819200;
constexpr int kUserImageWidth = 16;

// Pixels as 0xAARRGGBB, the top row first.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  bool operator==(const Bitmap&) const = default;
};

// Decodes an uncompressed Windows bitmap of 1, 4, 8, 24 or 32 bits a pixel
// (a 32-bit one may name the plain colour masks), stored bottom-up or
// top-down. Light grey (192, 192, 192), the background of toolbar bitmaps,
// comes out transparent whatever its alpha; so do pixels whose alpha a
// 32-bit bitmap gives as 0, unless it gives no alpha at all. None, with the
// reason in error, for anything else.
std::optional<Bitmap> DecodeBmp(std::string_view bytes, std::string& error);

// The images of a strip: each kUserImageWidth pixels wide, as high as the
// strip; a rest narrower than one image is left out.
int UserImageCount(const Bitmap& strip);
Bitmap UserImage(const Bitmap& strip, int index);

struct UserImages {
  enum class State { Missing, Loaded, Unusable } state = State::Missing;
  Bitmap strip;       // when loaded
  std::string error;  // when unusable: why
};

// The images of the file: missing when there is no such file, unusable (with
// the reason) when it is too large, cannot be read, is no bitmap the decoder
// takes or holds no whole image.
UserImages LoadUserImages(const std::string& path);

}  // namespace obrenta
