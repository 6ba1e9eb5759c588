// The assembler text that declares one 32-bit address slot per resource symbol.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace gastrel {

// The text: an absolute segment at 0F0000h with an ".extrn"/".dcd" pair per symbol.
std::string AssemblerText(const std::deque<std::pair<std::string, int>>& symbols);

}  // namespace gastrel
