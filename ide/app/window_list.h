// The Window menu's list of the open documents: at most kSize of them
// before "Windows...", numbered, the active one checked; choosing one
// activates it. The list follows the documents while the menu is closed: a
// menu that changes as it opens keeps the height it had before.
#pragma once

#include <vector>

#include <wx/docview.h>
#include <wx/menu.h>

#include "ide/app/frame_api.h"

namespace obrenta {

class CWindowList {
 public:
  static constexpr int kSize = 9;
  static constexpr int kFirstId = WxId(0xFF00);

  // Lists the documents of the manager in the menu; the frame gets the
  // handlers of the list's items and brings the list up to date when idle.
  void Attach(wxEvtHandler& frame, wxMenu* menu, wxDocManager& manager);
  // Brings the list up to date with the documents.
  void Update();

 private:
  // The items' texts and the number of the checked one (-1 for none).
  struct Entries {
    std::vector<wxString> texts;
    int checked = -1;
    bool operator==(const Entries&) const = default;
  };
  Entries WantedEntries() const;
  void Fill(const Entries& entries);
  void OnItem(wxCommandEvent& event);

  wxMenu* m_pMenu = nullptr;
  wxDocManager* m_pManager = nullptr;
  std::vector<wxMenuItem*> m_items;  // what Fill added
  Entries m_shown;
};

}  // namespace obrenta
