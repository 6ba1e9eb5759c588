// A 128-bit hash of a text (FNV-1a), as 32 hexadecimal digits: names cache
// entries and checks that an entry was read whole.
#pragma once

#include <string>
#include <string_view>

namespace embrith {

std::string TextHash(std::string_view text);

}  // namespace embrith
