#include "ide/app/path_text.h"

namespace obrenta {

wxMBConv& FileNameConv() {
  static wxMBConvUTF8 conv(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
  return conv;
}

void UseFileNameConv() { wxConvFileName = &FileNameConv(); }

wxString PathToWx(std::string_view path) {
  return wxString(path.data(), FileNameConv(), path.size());
}

std::string PathFromWx(const wxString& path) {
  wxCharBuffer bytes = path.mb_str(FileNameConv());
  return std::string(bytes.data(), bytes.length());
}

}  // namespace obrenta
