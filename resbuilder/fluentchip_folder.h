// The settings read that tells where the FluentChip tools are installed.
#pragma once

#include <string>

#include "platform/win_compat.h"

namespace gastrel {

// Longest folder name kept, terminator included.
inline constexpr size_t kFolderCapacity = pelmora::kMaxPath;

// The FluentChip folder without a trailing slash: $PELMORA_FLUENTCHIP, else
// "FluentChip" in the toolkit folder ($PELMORA_TOOLKIT, else the folder above
// the one that holds this library or program). False when it cannot be found,
// is too long, or is not a folder holding bin/mkmco.exe and bin/mkexe.exe.
bool FindFluentChipFolder(std::string& folder);

}  // namespace gastrel
