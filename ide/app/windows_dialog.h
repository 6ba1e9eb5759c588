// The Windows dialog of the Window menu: the open documents, several of
// which may be activated, saved or closed at once.
#pragma once

#include <vector>

#include <wx/dialog.h>
#include <wx/docview.h>
#include <wx/listbox.h>

namespace obrenta {

// A document as the list shows it: its name, then its full path, so that
// files of one folder differ at the start of their rows.
wxString WindowsListEntry(const wxDocument& document);

class CWindowsDlg : public wxDialog {
 public:
  CWindowsDlg(wxWindow* parent, wxDocManager& manager);

  wxListBox* m_wndList = nullptr;
  // Refills the list from the open documents.
  void FillList();
  // The documents selected in the list.
  std::vector<wxDocument*> SelectedDocuments() const;

  void OnActivate(wxCommandEvent& event);
  void OnSave(wxCommandEvent& event);
  void OnCloseWindows(wxCommandEvent& event);

 private:
  void OnSelectionChanged(wxCommandEvent& event);
  void UpdateButtons();
  void FitListToEntries();

  wxDocManager& m_manager;
  std::vector<wxDocument*> m_documents;
};

// Ids of the dialog's buttons.
enum WindowsDialogButton : int { ID_WINDOWS_ACTIVATE = 1200, ID_WINDOWS_SAVE, ID_WINDOWS_CLOSE };

}  // namespace obrenta
