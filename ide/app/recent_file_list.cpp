/*
 * Lets wxFileHistory do each change first and then relabels the menus, because the base class
 * writes its own labels whenever it touches them.
 */
#include "ide/app/recent_file_list.h"

#include <wx/menu.h>

#include "ide/core/frame_layout.h"

namespace obrenta {

void CRecentFileListEx::AddFileToHistory(const wxString& file) {
  wxFileHistory::AddFileToHistory(file);
  UpdateMenus();
}

void CRecentFileListEx::RemoveFileFromHistory(size_t i) {
  wxFileHistory::RemoveFileFromHistory(i);
  UpdateMenus();
}

void CRecentFileListEx::UseMenu(wxMenu* menu) {
  wxFileHistory::UseMenu(menu);
  UpdateMenus();
}

void CRecentFileListEx::AddFilesToMenu() {
  wxFileHistory::AddFilesToMenu();
  UpdateMenus();
}

void CRecentFileListEx::AddFilesToMenu(wxMenu* menu) {
  wxFileHistory::AddFilesToMenu(menu);
  UpdateMenus();
}

void CRecentFileListEx::UpdateMenus() {
  for (wxObject* object : GetMenus()) {
    auto* menu = static_cast<wxMenu*>(object);
    // An empty list's popup would open as a blank box.
    if (wxMenu* parent = menu->GetParent())
      for (wxMenuItem* item : parent->GetMenuItems())
        if (item->GetSubMenu() == menu) item->Enable(GetCount() > 0);
    for (size_t i = 0; i < GetCount(); ++i) {
      // Entry i has the id GetBaseId() + i but is numbered from 1 in its label. An entry that was
      // not yet added to this menu is skipped.
      wxMenuItem* item = menu->FindItem(GetBaseId() + static_cast<int>(i));
      if (!item) continue;
      wxString name = wxString::FromUTF8(ShortenDisplayName(GetHistoryFile(i).utf8_string()));
      // A single & would mark a shortcut letter: "a&b.c" has to become "a&&b.c" to be shown as it
      // is.
      name.Replace("&", "&&");
      item->SetItemLabel(wxString::Format("&%d %s", static_cast<int>(i + 1), name));
    }
  }
}

}  // namespace obrenta
