// The user's button images as the toolbars and the Customize dialog show
// them, read from "UserImages.bmp" beside the program.
#pragma once

#include <string>
#include <vector>

#include <wx/bitmap.h>

#include "ide/core/user_images.h"

namespace obrenta {

struct CUserImageSet {
  std::vector<wxBitmap> images;  // toolbar-sized, in the order of the strip
  std::string error;             // the file is there but cannot be used: why
  // The image of that index; none when the set has no such image.
  wxBitmap Bitmap(int index) const;
};

// "UserImages.bmp" in the running program's folder.
std::string DefaultUserImagesPath();
// The images of the file; none (and no error) without the file.
CUserImageSet LoadUserImageSet(const std::string& path);
// A decoded image as a toolbar bitmap (16 by 16 pixels).
wxBitmap ToolbarBitmap(const Bitmap& image);

}  // namespace obrenta
