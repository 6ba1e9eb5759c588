/*
 * Keeps a block of numbered check items in a menu in step with the document manager. Each idle
 * event computes the wanted texts and check mark and compares them with those last put in, so the
 * menu is rebuilt only on a difference. A chosen item is traced back to its document by position
 * alone.
 */
#include "ide/app/window_list.h"

#include "ide/core/command_enabling.h"

namespace obrenta {

void CWindowList::Attach(wxEvtHandler& frame, wxMenu* menu, wxDocManager& manager) {
  m_pMenu = menu;
  m_pManager = &manager;
  frame.Bind(wxEVT_MENU, &CWindowList::OnItem, this, kFirstId, kFirstId + kSize - 1);
  frame.Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
    event.Skip();
    Update();
  });
}

CWindowList::Entries CWindowList::WantedEntries() const {
  Entries entries;
  wxDocument* active = m_pManager->GetCurrentDocument();
  for (wxObject* object : m_pManager->GetDocuments()) {
    if (entries.texts.size() == kSize) break;
    auto* document = static_cast<wxDocument*>(object);
    wxString name = document->GetUserReadableName();
    // A single ampersand in a menu text marks the access key, so "R&D.c" as the second document
    // becomes "&2 R&&D.c".
    name.Replace("&", "&&");
    if (document == active) entries.checked = static_cast<int>(entries.texts.size());
    entries.texts.push_back(wxString::Format("&%zu %s", entries.texts.size() + 1, name));
  }
  return entries;
}

void CWindowList::Update() {
  if (!m_pMenu) return;
  Entries wanted = WantedEntries();
  if (wanted != m_shown) Fill(wanted);
}

void CWindowList::Fill(const Entries& entries) {
  for (wxMenuItem* item : m_items) m_pMenu->Destroy(item);
  m_items.clear();
  size_t position = 0;  // before "Windows...", else at the end
  if (!m_pMenu->FindChildItem(WxId(ID_WINDOW_MANAGER), &position))
    position = m_pMenu->GetMenuItemCount();
  // With "Windows..." at position 5 and two documents, the separator goes in at 5 and the items at
  // 6 and 7, which moves "Windows..." to 8.
  if (!entries.texts.empty()) m_items.push_back(m_pMenu->InsertSeparator(position++));
  for (size_t i = 0; i < entries.texts.size(); ++i) {
    wxMenuItem* item =
        m_pMenu->InsertCheckItem(position++, kFirstId + static_cast<int>(i), entries.texts[i]);
    item->Check(static_cast<int>(i) == entries.checked);
    m_items.push_back(item);
  }
  m_shown = entries;
}

void CWindowList::OnItem(wxCommandEvent& event) {
  size_t index = static_cast<size_t>(event.GetId() - kFirstId);
  wxList& documents = m_pManager->GetDocuments();
  // A document may have closed since the last idle update, so the index is checked against the
  // list as it is now.
  if (index < documents.GetCount())
    ActivateDocumentWindow(*static_cast<wxDocument*>(documents[index]));
}

}  // namespace obrenta
