// Paths as text.
#pragma once

#include <string>
#include <string_view>

namespace pelmora {

// The path without trailing "/" characters; a lone "/" stays.
std::string WithoutTrailingSlash(std::string_view path);

}  // namespace pelmora
