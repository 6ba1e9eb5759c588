// The document of a ".c" or ".h" file shown in a source editor: loads and
// saves the text, marks a modified document's title with "*", and offers
// Check Syntax, Open Containing Folder and removal from the project.
#pragma once

#include <string>

#include <wx/defs.h>
#include <wx/docview.h>

#include "ide/app/frame_api.h"

namespace obrenta {

class CSourceEditorCtrl;

class CSourceEditorDoc : public wxDocument {
 public:
  CSourceEditorDoc();

  // "*" appended (on) or removed (off) at the end of a non-empty title.
  void UpdateModifiedMark(bool on);

  bool Save() override;
  bool SaveAs() override;
  bool OnSaveModified() override;
  bool IsModified() const override;
  // A new path (Save As) names the document after the new file.
  void OnChangeFilename(bool notifyViews) override;
  void Modify(bool modified) override;

  // Saves, then runs the syntax check of the file in the project it
  // belongs to, or in a project made for this check alone.
  void OnCheckSyntax();
  // Removes the file from the current project, then closes the document
  // unless the user cancels the question whether to save changes.
  void OnRemoveFromProject();
  void OnOpenContainingFolder();
  bool CanCheckSyntax() const;

  // The file's full path as the project keeps it.
  std::string PathName() const;

 protected:
  bool DoSaveDocument(const wxString& file) override;
  bool DoOpenDocument(const wxString& file) override;

 private:
  CSourceEditorCtrl* Ctrl() const;
  void OnSaveCommand(wxCommandEvent& event);
  void OnSaveAsCommand(wxCommandEvent& event);
  void OnUpdateSave(wxUpdateUIEvent& event);
  void OnCheckSyntaxCommand(wxCommandEvent& event);
  void OnUpdateCheckSyntax(wxUpdateUIEvent& event);
  void OnOpenContainingFolderCommand(wxCommandEvent& event);

  // The file began with a UTF-8 byte-order mark: it is saved as UTF-8 again.
  bool m_bUtf8 = false;

  wxDECLARE_DYNAMIC_CLASS(CSourceEditorDoc);
};

// The text of a source file's bytes: UTF-8 after a byte-order mark (utf8 set),
// else 8-bit text.
wxString DecodeSourceText(const std::string& bytes, bool& utf8);
// The bytes of a source file: UTF-8 with a byte-order mark when utf8 is set or
// the text holds characters that 8-bit text cannot (utf8 is then set), else 8-bit text.
std::string EncodeSourceText(const wxString& text, bool& utf8);

// Opens a folder in the desktop's file manager.
void OpenFolderInShell(const std::string& folder);

}  // namespace obrenta
