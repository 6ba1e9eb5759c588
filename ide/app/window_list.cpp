#include "ide/app/window_list.h"

namespace obrenta {

void CWindowList::Attach(wxEvtHandler& frame, wxMenu* menu, wxDocManager& manager) {
  m_pMenu = menu;
  m_pManager = &manager;
  frame.Bind(wxEVT_MENU, &CWindowList::OnItem, this, kFirstId, kFirstId + kSize - 1);
}

void CWindowList::Fill() {
  if (!m_pMenu) return;
  for (wxMenuItem* item : m_items) m_pMenu->Destroy(item);
  m_items.clear();
  size_t position = 0;  // before "Windows...", else at the end
  if (!m_pMenu->FindChildItem(WxId(ID_WINDOW_MANAGER), &position))
    position = m_pMenu->GetMenuItemCount();
  wxDocument* active = m_pManager->GetCurrentDocument();
  int number = 0;
  for (wxObject* object : m_pManager->GetDocuments()) {
    if (number == kSize) break;
    auto* document = static_cast<wxDocument*>(object);
    if (number == 0) m_items.push_back(m_pMenu->InsertSeparator(position++));
    wxString name = document->GetUserReadableName();
    name.Replace("&", "&&");
    wxMenuItem* item = m_pMenu->InsertCheckItem(position++, kFirstId + number,
                                                wxString::Format("&%d %s", number + 1, name));
    item->Check(document == active);
    m_items.push_back(item);
    ++number;
  }
}

void CWindowList::OnItem(wxCommandEvent& event) {
  size_t index = static_cast<size_t>(event.GetId() - kFirstId);
  wxList& documents = m_pManager->GetDocuments();
  if (index < documents.GetCount())
    ActivateDocumentWindow(*static_cast<wxDocument*>(documents[index]));
}

}  // namespace obrenta
