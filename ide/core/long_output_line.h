// Long lines of the Output pane. The pane shows a long line's first part
// with a mark after it, so that laying out what it shows takes a bounded
// amount of work whatever a tool prints; the whole text stays for Copy and
// Go To Error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace obrenta {

// The text the pane shows for a line: the line itself when it has at most
// shownBytes characters, otherwise its first shownBytes characters followed
// by the mark, which says how many more the line has.
std::string ShownTextOf(std::string_view whole, size_t shownBytes);

// The part of the whole line that the characters from..to of its shown text
// stand for: a range that reaches into the mark reaches to the line's end, and
// one that starts in the mark starts where the shown part ends.
std::string_view WholeTextOfShownRange(std::string_view whole, size_t shownBytes, size_t from,
                                       size_t to);

}  // namespace obrenta
