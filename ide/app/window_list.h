// The Window menu's list of the open documents: at most kSize of them
// before "Windows...", numbered, the active one checked; choosing one
// activates it.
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
  // handlers of the list's items.
  void Attach(wxEvtHandler& frame, wxMenu* menu, wxDocManager& manager);
  wxMenu* Menu() const { return m_pMenu; }
  // Brings the list up to date with the documents.
  void Fill();

 private:
  void OnItem(wxCommandEvent& event);

  wxMenu* m_pMenu = nullptr;
  wxDocManager* m_pManager = nullptr;
  std::vector<wxMenuItem*> m_items;  // what Fill added
};

}  // namespace obrenta
