#include "ide/app/editor_doc.h"

#include <wx/log.h>
#include <wx/utils.h>

#include "ide/app/editor_text.h"
#include "ide/app/editor_view.h"
#include "ide/app/main_frame.h"
#include "ide/core/command_enabling.h"
#include "ide/core/project_paths.h"
#include "ide/core/text_util.h"
#include "platform/user_files.h"

namespace obrenta {

namespace {
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";
}

wxIMPLEMENT_DYNAMIC_CLASS(CSourceEditorDoc, wxDocument);

wxString DecodeSourceText(const std::string& bytes, bool& utf8) {
  utf8 = bytes.compare(0, 3, kUtf8Mark) == 0;
  if (!utf8) return ToWx(bytes);
  wxString text = wxString::FromUTF8(bytes.data() + 3, bytes.size() - 3);
  if (text.empty() && bytes.size() > 3) {  // not valid UTF-8 after all: keep every byte
    utf8 = false;
    return ToWx(bytes);
  }
  return text;
}

std::string EncodeSourceText(const wxString& text, bool& utf8) {
  if (!utf8) {
    for (wxUniChar c : text) {
      if (c.GetValue() > 0xFF) {
        utf8 = true;
        break;
      }
    }
  }
  if (!utf8) return FromWx(text);
  wxScopedCharBuffer encoded = text.utf8_str();
  return kUtf8Mark + std::string(encoded.data(), encoded.length());
}

void OpenFolderInShell(const std::string& folder) {
  if (!folder.empty()) wxLaunchDefaultApplication(wxString::FromUTF8(folder));
}

CSourceEditorDoc::CSourceEditorDoc() {
  Bind(wxEVT_MENU, &CSourceEditorDoc::OnSaveCommand, this, WxId(ID_FILE_SAVE));
  Bind(wxEVT_MENU, &CSourceEditorDoc::OnSaveAsCommand, this, WxId(ID_FILE_SAVE_AS));
  Bind(wxEVT_UPDATE_UI, &CSourceEditorDoc::OnUpdateSave, this, WxId(ID_FILE_SAVE));
  Bind(wxEVT_MENU, &CSourceEditorDoc::OnCheckSyntaxCommand, this, WxId(ID_CHECK_SYNTAX));
  Bind(wxEVT_UPDATE_UI, &CSourceEditorDoc::OnUpdateCheckSyntax, this, WxId(ID_CHECK_SYNTAX));
  Bind(wxEVT_MENU, &CSourceEditorDoc::OnOpenContainingFolderCommand, this,
       WxId(ID_OPEN_CONTAINING_FOLDER));
}

CSourceEditorCtrl* CSourceEditorDoc::Ctrl() const {
  auto* view = wxDynamicCast(GetFirstView(), CSourceEditorView);
  return view ? view->GetCtrl() : nullptr;
}

std::string CSourceEditorDoc::PathName() const { return GetFilename().utf8_string(); }

void CSourceEditorDoc::UpdateModifiedMark(bool on) {
  wxString title = GetUserReadableName();
  if (title.empty()) return;
  wxString marked = title;
  if (on && !marked.EndsWith("*"))
    marked += "*";
  else if (!on && marked.EndsWith("*"))
    marked.RemoveLast();
  if (marked == title) return;
  SetTitle(marked);
  for (wxView* view : GetViewsVector()) view->OnChangeFilename();
}

void CSourceEditorDoc::OnChangeFilename(bool notifyViews) {
  SetTitle(wxString());
  wxDocument::OnChangeFilename(notifyViews);
}

bool CSourceEditorDoc::IsModified() const {
  CSourceEditorCtrl* ctrl = Ctrl();
  return wxDocument::IsModified() || (ctrl && ctrl->GetModify());
}

void CSourceEditorDoc::Modify(bool modified) {
  wxDocument::Modify(modified);
  CSourceEditorCtrl* ctrl = Ctrl();
  if (!modified && ctrl) ctrl->SetSavePoint();
}

bool CSourceEditorDoc::Save() {
  UpdateModifiedMark(false);
  return wxDocument::Save();
}

bool CSourceEditorDoc::SaveAs() {
  UpdateModifiedMark(false);
  return wxDocument::SaveAs();
}

bool CSourceEditorDoc::OnSaveModified() {
  UpdateModifiedMark(false);
  return wxDocument::OnSaveModified();
}

bool CSourceEditorDoc::DoOpenDocument(const wxString& file) {
  CSourceEditorCtrl* ctrl = Ctrl();
  std::string bytes;
  if (!ctrl || !pelmora::ReadFileWhole(file.utf8_string(), bytes)) {
    wxLogError("Cannot open the file \"%s\".", file);
    return false;
  }
  ctrl->SetText(DecodeSourceText(bytes, m_bUtf8));
  ctrl->EmptyUndoBuffer();
  ctrl->SetSavePoint();
  ctrl->GotoPos(0);
  return true;
}

bool CSourceEditorDoc::DoSaveDocument(const wxString& file) {
  CSourceEditorCtrl* ctrl = Ctrl();
  if (!ctrl ||
      !pelmora::ReplaceFileWhole(file.utf8_string(), EncodeSourceText(ctrl->GetText(), m_bUtf8))) {
    wxLogError("Cannot write the file \"%s\".", file);
    return false;
  }
  ctrl->SetSavePoint();
  return true;
}

void CSourceEditorDoc::OnSaveCommand(wxCommandEvent&) { Save(); }

void CSourceEditorDoc::OnSaveAsCommand(wxCommandEvent&) { SaveAs(); }

void CSourceEditorDoc::OnUpdateSave(wxUpdateUIEvent& event) {
  bool modified = IsModified();
  event.Enable(modified);
  UpdateModifiedMark(modified);
}

bool CSourceEditorDoc::CanCheckSyntax() const {
  CPelmoraProject* project = TheMainFrame().GetProject();
  return !(project && project->ContainsFile(PathName()) && project->IsBuilding());
}

void CSourceEditorDoc::OnCheckSyntax() {
  if (!Save()) return;  // the check would read what is on disk, not what is shown
  std::string path = PathName();
  CPelmoraProject* project = TheMainFrame().GetProject();
  if (project && project->ContainsFile(path)) {
    project->CheckSyntax(path);
    return;
  }
  CPelmoraProject single(TheProjectHost());
  single.CheckSyntax(path);
}

void CSourceEditorDoc::OnRemoveFromProject() {
  CPelmoraProject* project = TheMainFrame().GetProject();
  if (!project) return;
  project->RemoveFile(PathName());
  if (OnSaveModified()) GetDocumentManager()->CloseDocument(this, true);  // deletes this document
}

void CSourceEditorDoc::OnOpenContainingFolder() {
  OpenFolderInShell(std::string(FolderPart(PathName())));
}

void CSourceEditorDoc::OnCheckSyntaxCommand(wxCommandEvent&) { OnCheckSyntax(); }

void CSourceEditorDoc::OnUpdateCheckSyntax(wxUpdateUIEvent& event) {
  event.Enable(CanCheckSyntax());
}

void CSourceEditorDoc::OnOpenContainingFolderCommand(wxCommandEvent&) { OnOpenContainingFolder(); }

}  // namespace obrenta
