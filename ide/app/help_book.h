// The program's help book: IDE/Obrenta.htb beside the program (a zip of HTML
// pages with contents and index), opened by one wxHtmlHelpController.
#pragma once

#include <optional>

#include <wx/html/helpctrl.h>
#include <wx/string.h>
#include <wx/window.h>

namespace obrenta {

// The help book's path: IDE/Obrenta.htb of the toolkit folder, which is the
// program's own path with the extension "htb" (PELMORA_TOOLKIT moves it with
// the rest of the toolkit).
wxString HelpBookPath();

// The page of a keyword in the book's index: the entry of exactly that
// keyword, else one that differs from it only in case; none when the index
// has neither.
std::optional<wxString> FindKeywordPage(const wxHtmlHelpData& data, const wxString& keyword);

// The one help controller of the program, with the book loaded; none (and a
// beep or a message) when the book cannot be opened.
wxHtmlHelpController* OpenHelpBook(wxWindow* parent);

// The Help command: the book's contents. False when the book cannot be opened.
bool ShowHelpContents(wxWindow* parent);

// Keyword help: the keyword's page, or the index when the book does not know
// the keyword. False when the book cannot be opened.
bool ShowKeywordHelp(wxWindow* parent, const wxString& keyword);

}  // namespace obrenta
