/*
 * Cuts a long line to its first part plus a mark, and maps a range of that shown text back to the
 * whole line.
 */
#include "ide/core/long_output_line.h"

#include <algorithm>

namespace obrenta {

std::string ShownTextOf(std::string_view whole, size_t shownBytes) {
  if (whole.size() <= shownBytes) return std::string(whole);
  std::string shown(whole.substr(0, shownBytes));
  shown += " [... " + std::to_string(whole.size() - shownBytes) +
           " more characters; Copy takes the whole line]";
  return shown;
}

std::string_view WholeTextOfShownRange(std::string_view whole, size_t shownBytes, size_t from,
                                       size_t to) {
  const size_t shownPart = std::min(whole.size(), shownBytes);
  const size_t start = std::min(from, shownPart);
  // With 25 characters of which 10 are shown, 4..14 maps to 4..25 and 12..15 to 10..25. The max
  // keeps the length from wrapping when to lies before from.
  const size_t end = to > shownPart ? whole.size() : std::max(to, start);
  return whole.substr(start, end - start);
}

}  // namespace obrenta
