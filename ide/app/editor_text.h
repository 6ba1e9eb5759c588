// The environment's 8-bit text and wxWidgets' strings. Project paths, tags
// and terminal bytes are 8-bit text (Latin-1: byte n is character n); these
// convert at the windows' edge.
#pragma once

#include <string>
#include <string_view>

#include <wx/defs.h>
#include <wx/string.h>

namespace obrenta {

inline wxString ToWx(std::string_view text) {
  return wxString(text.data(), wxConvISO8859_1, text.size());
}

// Characters above 0xFF cannot be held by the 8-bit text; they become "?".
inline std::string FromWx(const wxString& text) {
  std::string bytes;
  bytes.reserve(text.length());
  for (wxUniChar c : text) {
    auto code = static_cast<uint32_t>(c.GetValue());
    bytes += code <= 0xFF ? static_cast<char>(code) : '?';
  }
  return bytes;
}

}  // namespace obrenta
