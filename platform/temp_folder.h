// The temporary folder and private folders in it.
#pragma once

#include <string>

namespace pelmora {

// $TMPDIR, else /tmp; without a trailing slash.
std::string TempFolder();

// A new folder only the user can enter, in the temporary folder, named by the
// prefix and a unique part; empty when it cannot be made.
std::string MakePrivateTempFolder(const std::string& prefix);

}  // namespace pelmora
