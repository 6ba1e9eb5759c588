/*
 * Converts text between bytes and wide characters by number alone, and fits integers into 0 to
 * 255.
 */
#include "platform/text.h"

namespace pelmora {

std::wstring WidenAnsi(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  // Taken as unsigned, byte 0xE9 widens to 233; a signed char would give a negative number.
  for (unsigned char c : bytes) out.push_back(static_cast<wchar_t>(c));
  return out;
}

std::string NarrowAnsi(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    auto u = static_cast<unsigned long>(c);
    out.push_back(u <= 0xFF ? static_cast<char>(u) : '?');
  }
  return out;
}

int ExitStatus(int code) { return code & 0xFF; }

int ErrorCountStatus(long count) {
  if (count <= 0) return 0;
  return count > 255 ? 255 : static_cast<int>(count);
}

}  // namespace pelmora
