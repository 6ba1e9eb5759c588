// The memory card of the module, simulated on a disk image file.
#pragma once

#include <string>

namespace drovin {

// The image file: $DROVIN_MMC_IMAGE when set, else "mmc_full.ima" in the
// working folder.
std::string MmcImagePath();

// Closes the image if it is open.
void CloseMmcImage();

}  // namespace drovin
