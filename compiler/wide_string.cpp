#include "compiler/wide_string.h"

#include <cwchar>

#include "platform/text.h"

namespace Keelo {

std::wstring ToWString(const char* text) { return text ? pelmora::WidenAnsi(text) : std::wstring(); }

std::wstring ToWString(std::string_view text) { return pelmora::WidenAnsi(text); }

std::wstring IntToWString(long long value) { return std::to_wstring(value); }

size_t NullSafeLength(const wchar_t* text) { return text ? std::wcslen(text) : 0; }

}  // namespace Keelo
