// The recent-file and recent-project lists: a file history whose menu shows
// every entry shortened to the recent lists' display length, and cannot be
// opened while the list is empty.
#pragma once

#include <wx/filehistory.h>

namespace obrenta {

class CRecentFileListEx : public wxFileHistory {
 public:
  CRecentFileListEx(size_t maxFiles, wxWindowID idBase) : wxFileHistory(maxFiles, idBase) {}

  void AddFileToHistory(const wxString& file) override;
  void RemoveFileFromHistory(size_t i) override;
  void UseMenu(wxMenu* menu) override;
  void AddFilesToMenu() override;
  void AddFilesToMenu(wxMenu* menu) override;

 private:
  // Gives every entry of every menu its shortened label, and enables the
  // item that opens each menu while the list has entries.
  void UpdateMenus();
};

}  // namespace obrenta
