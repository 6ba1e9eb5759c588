/*
 * Turns the user's strip of button images into toolbar bitmaps. LoadUserImageSet reads the file,
 * cuts the strip and passes each image through ToolbarBitmap; the set then hands them out by
 * index. An empty path, as DefaultUserImagesPath gives when the program's folder is unknown,
 * yields an empty set without an error.
 */
#include "ide/app/user_images_ui.h"

#include <wx/image.h>

#include "ide/core/toolkit_folders.h"

namespace obrenta {

namespace {
constexpr int kToolbarImageSize = 16;
}

std::string DefaultUserImagesPath() {
  std::string folder = ProgramFolder();
  return folder.empty() ? std::string() : folder + "/UserImages.bmp";
}

wxBitmap ToolbarBitmap(const Bitmap& image) {
  wxImage picture(image.width, image.height);
  picture.InitAlpha();
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      // Pixels lie row by row as 0xAARRGGBB: 0xFF1428DC is opaque with red 20, green 40, blue 220.
      uint32_t pixel = image.pixels[static_cast<size_t>(y * image.width + x)];
      picture.SetRGB(x, y, pixel >> 16 & 0xFF, pixel >> 8 & 0xFF, pixel & 0xFF);
      picture.SetAlpha(x, y, pixel >> 24 & 0xFF);
    }
  if (image.height != kToolbarImageSize)
    picture.Rescale(kToolbarImageSize, kToolbarImageSize, wxIMAGE_QUALITY_NEAREST);
  return wxBitmap(picture);
}

wxBitmap CUserImageSet::Bitmap(int index) const {
  // An index outside the set, such as -1, gives an invalid bitmap.
  if (index < 0 || static_cast<size_t>(index) >= images.size()) return wxBitmap();
  return images[static_cast<size_t>(index)];
}

CUserImageSet LoadUserImageSet(const std::string& path) {
  CUserImageSet set;
  if (path.empty()) return set;
  UserImages images = LoadUserImages(path);
  if (images.state == UserImages::State::Unusable)
    set.error = "\"" + path + "\" cannot be used: " + images.error + ".";
  for (int i = 0; i < UserImageCount(images.strip); ++i)
    set.images.push_back(ToolbarBitmap(UserImage(images.strip, i)));
  return set;
}

}  // namespace obrenta
