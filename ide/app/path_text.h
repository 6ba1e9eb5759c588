// File names (and the settings file's text) between the system and
// wxWidgets' strings. A file name is bytes; bytes that are not UTF-8 stay in
// the string as private-use characters and come back unchanged, whatever
// they are, so such a file can still be opened and remembered.
#pragma once

#include <string>
#include <string_view>

#include <wx/string.h>
#include <wx/strconv.h>

namespace obrenta {

// The conversion that keeps every byte of a file name.
wxMBConv& FileNameConv();
// Makes wxWidgets convert every file name with it.
void UseFileNameConv();
wxString PathToWx(std::string_view path);
std::string PathFromWx(const wxString& path);

}  // namespace obrenta
