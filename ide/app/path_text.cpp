/*
 * Converts file names between bytes and wxString with one shared converter, whose two directions
 * rest on WideFromBytes and BytesFromWide. After UseFileNameConv, wxWidgets' own file calls use
 * the same mapping as PathToWx and PathFromWx.
 */
#include "ide/app/path_text.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "ide/core/byte_chars.h"

namespace obrenta {

namespace {

// The class library's own mapping of bytes that are not UTF-8 loses some
// of them: this one keeps all.
class CByteKeepingConv : public wxMBConv {
 public:
  size_t ToWChar(wchar_t* dst, size_t dstLen, const char* src,
                 size_t srcLen = wxNO_LEN) const override {
    if (srcLen == wxNO_LEN) srcLen = std::strlen(src) + 1;  // the NUL too
    return Copy(WideFromBytes(std::string_view(src, srcLen)), dst, dstLen);
  }
  size_t FromWChar(char* dst, size_t dstLen, const wchar_t* src,
                   size_t srcLen = wxNO_LEN) const override {
    if (srcLen == wxNO_LEN) srcLen = std::wcslen(src) + 1;
    return Copy(BytesFromWide(std::wstring_view(src, srcLen)), dst, dstLen);
  }
  size_t GetMBNulLen() const override { return 1; }
  wxMBConv* Clone() const override { return new CByteKeepingConv; }

 private:
  // Follows the wxMBConv protocol: a null dst only asks for the length, and a buffer that is too
  // short fails before anything is written. Text of 5 units with dstLen 4 gives wxCONV_FAILED.
  template <typename Text>
  static size_t Copy(const Text& text, typename Text::value_type* dst, size_t dstLen) {
    if (dst) {
      if (text.size() > dstLen) return wxCONV_FAILED;
      std::copy(text.begin(), text.end(), dst);
    }
    return text.size();
  }
};

}  // namespace

wxMBConv& FileNameConv() {
  static CByteKeepingConv conv;
  return conv;
}

// wxConvFileName holds a plain pointer, so the converter has to be a static object that outlives
// this call.
void UseFileNameConv() { wxConvFileName = &FileNameConv(); }

wxString PathToWx(std::string_view path) {
  return wxString(path.data(), FileNameConv(), path.size());
}

std::string PathFromWx(const wxString& path) {
  wxCharBuffer bytes = path.mb_str(FileNameConv());
  return std::string(bytes.data(), bytes.length());
}

}  // namespace obrenta
