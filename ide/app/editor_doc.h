// The document of a ".c" or ".h" file shown in a source editor: loads and
// saves the text, marks a modified document's title with "*", and offers
// Check Syntax, Open Containing Folder and removal from the project.
#pragma once

#include <optional>
#include <string>

#include <wx/defs.h>
#include <wx/docview.h>

#include "ide/app/frame_api.h"
#include "ide/core/save_round.h"
#include "ide/core/source_text.h"
#include "platform/file_identity.h"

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
  // Asks whether to save the changes (when there are any): Yes saves them at
  // once, No leaves the document as it is for the caller to drop them.
  SaveAnswer AskToSave();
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
  // The file's bytes for the editor's text: in the file's form or, when a
  // character cannot be stored in it and the user agrees, as UTF-8 with a
  // byte-order mark (form then says so); none when nothing is to be written.
  std::optional<std::string> FileBytes(const wxString& file, SourceForm& form);
  // Before a save over the document's own file: when another program
  // changed, removed or renamed it since the document read or wrote it, the
  // user decides; false when the file is to stay as it is.
  bool MayWriteOver(const std::string& path);
  // The file as the document read or wrote it.
  void RememberFileOnDisk(const std::string& path,
                          const std::optional<pelmora::FileIdentity>& identity);
  void OnSaveCommand(wxCommandEvent& event);
  void OnSaveAsCommand(wxCommandEvent& event);
  void OnUpdateSave(wxUpdateUIEvent& event);
  void OnCheckSyntaxCommand(wxCommandEvent& event);
  void OnUpdateCheckSyntax(wxUpdateUIEvent& event);
  void OnOpenContainingFolderCommand(wxCommandEvent& event);

  // The form the file came in, and is saved in again.
  SourceForm m_form = SourceForm::kAscii;
  // The path the document last read or wrote, and that file's identity then.
  std::string m_diskPath;
  std::optional<pelmora::FileIdentity> m_diskIdentity;

  wxDECLARE_DYNAMIC_CLASS(CSourceEditorDoc);
};

// Opens a folder in the desktop's file manager.
void OpenFolderInShell(const std::string& folder);

}  // namespace obrenta
