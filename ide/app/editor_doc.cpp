/*
 * Ties a source file on disk to the text in the first view's editing control, which holds the only
 * copy of the contents. Opening decodes the file's bytes into the control and remembers the form
 * they were stored in and the file's identity on disk. Saving goes the other way: it first
 * compares that identity with the file as it is now, then encodes the text in the remembered form,
 * replaces the file and remembers the new identity. Closing and the syntax check both go through
 * the save path, so a refused or failed save stops them. A trailing star in the title shows
 * unsaved changes.
 */
#include "ide/app/editor_doc.h"

#include <limits>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "ide/app/editor_view.h"
#include "ide/app/main_frame.h"
#include "ide/app/obrenta_app.h"
#include "ide/app/path_text.h"
#include "ide/core/command_enabling.h"
#include "ide/core/disk_change.h"
#include "ide/core/project_paths.h"
#include "ide/core/text_util.h"
#include "platform/process.h"
#include "platform/user_files.h"

namespace obrenta {

wxIMPLEMENT_DYNAMIC_CLASS(CSourceEditorDoc, wxDocument);

namespace {

// The editor's text as it stands: UTF-8 bytes, NUL bytes included.
std::string EditorBytes(const wxStyledTextCtrl& ctrl) {
  // The length is passed explicitly so that a NUL byte does not end the text early. The copy is
  // needed because Scintilla's pointer holds only until the text is next changed.
  return std::string(ctrl.GetCharacterPointer(), static_cast<size_t>(ctrl.GetLength()));
}

int EolModeOf(LineEnd end) {
  switch (end) {
    case LineEnd::kCrLf: return wxSTC_EOL_CRLF;
    case LineEnd::kCr: return wxSTC_EOL_CR;
    case LineEnd::kLf: break;
  }
  return wxSTC_EOL_LF;
}

// Whether the user agrees to store an 8-bit file as UTF-8, since the character
// in the line (counted from 1) cannot be stored otherwise. The file then
// starts with a byte-order mark: the compiler reads it as UTF-8 only after
// one, so the characters that were there already keep their meaning.
bool AgreesToStoreAsUtf8(const wxString& file, char32_t code, int line) {
  // The code is padded to four hex digits: 0x3B1 appears as U+03B1.
  wxString question = wxString::Format(
      "%s is 8-bit text, which cannot hold the character \"%s\" (U+%04X) in line %d.\n\n"
      "Save the file as UTF-8 with a byte-order mark instead? Every character is kept, but each "
      "one above 127 is then stored in more than one byte.\nNo leaves the file as it is.",
      wxFileName(file).GetFullName(), wxString(wxUniChar(static_cast<unsigned>(code))),
      static_cast<unsigned>(code), line);
  return wxGetApp().MessageBox(question, wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION) == wxYES;
}

}  // namespace

// OnOpenContainingFolder passes its folder on unchecked, so this test is what keeps an empty name
// from the shell.
void OpenFolderInShell(const std::string& folder) {
  if (!folder.empty()) wxLaunchDefaultApplication(PathToWx(folder));
}

CSourceEditorDoc::CSourceEditorDoc() {
  Bind(wxEVT_MENU, &CSourceEditorDoc::OnSaveCommand, this, WxId(ID_FILE_SAVE));
  Bind(wxEVT_MENU, &CSourceEditorDoc::OnSaveAsCommand, this, WxId(ID_DOCUMENT_SAVE_AS));
  Bind(wxEVT_UPDATE_UI, &CSourceEditorDoc::OnUpdateSave, this, WxId(ID_FILE_SAVE));
  Bind(wxEVT_MENU, &CSourceEditorDoc::OnCheckSyntaxCommand, this, WxId(ID_CHECK_SYNTAX));
  Bind(wxEVT_UPDATE_UI, &CSourceEditorDoc::OnUpdateCheckSyntax, this, WxId(ID_CHECK_SYNTAX));
  Bind(wxEVT_MENU, &CSourceEditorDoc::OnOpenContainingFolderCommand, this,
       WxId(ID_OPEN_CONTAINING_FOLDER));
}

// Null while the document has no view or its first view is of another class, so callers test the
// result before using it.
CSourceEditorCtrl* CSourceEditorDoc::Ctrl() const {
  auto* view = wxDynamicCast(GetFirstView(), CSourceEditorView);
  return view ? view->GetCtrl() : nullptr;
}

std::string CSourceEditorDoc::PathName() const { return PathFromWx(GetFilename()); }

// Adds or removes the star and tells the views only when the title really changes; OnUpdateSave
// calls this repeatedly, mostly with nothing to do. For "a.c", on gives "a.c*", and a second call
// with on returns early.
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

// An explicit title takes precedence over the file name in GetUserReadableName, so the old one is
// cleared before the base class has the views show the new name.
void CSourceEditorDoc::OnChangeFilename(bool notifyViews) {
  SetTitle(wxString());
  wxDocument::OnChangeFilename(notifyViews);
}

// Typing sets only the control's own modified state, so either of the two flags counts.
bool CSourceEditorDoc::IsModified() const {
  CSourceEditorCtrl* ctrl = Ctrl();
  return wxDocument::IsModified() || (ctrl && ctrl->GetModify());
}

// Clearing must reach the control as well, or IsModified would still answer true. Setting the flag
// leaves the control's save point alone.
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

// The star goes first so that the question shows the plain name. A save that fails or is refused
// counts as a cancel, which keeps the caller from closing the document and losing the text.
SaveAnswer CSourceEditorDoc::AskToSave() {
  UpdateModifiedMark(false);
  if (!IsModified()) return SaveAnswer::kSaved;
  wxString question = wxString::Format("Do you want to save changes to %s?", GetUserReadableName());
  switch (
      wxGetApp().MessageBox(question, wxYES_NO | wxCANCEL | wxICON_QUESTION, GetDocumentWindow())) {
    case wxYES: return Save() ? SaveAnswer::kSaved : SaveAnswer::kCancelled;
    case wxNO: return SaveAnswer::kDropChanges;
    default: return SaveAnswer::kCancelled;
  }
}

bool CSourceEditorDoc::OnSaveModified() {
  switch (AskToSave()) {
    case SaveAnswer::kSaved: return true;
    // Marks the text as unmodified without writing it, so that closing the document afterwards
    // does not ask a second time.
    case SaveAnswer::kDropChanges: Modify(false); return true;
    case SaveAnswer::kCancelled: break;
  }
  return false;
}

void CSourceEditorDoc::RememberFileOnDisk(const std::string& path,
                                          const std::optional<pelmora::FileIdentity>& identity) {
  m_diskPath = path;
  m_diskIdentity = identity;
}

// Asks only when path is the file last opened or saved here and its identity has changed since.
// Another path, as after Save As, or a file with no known identity passes without a question.
bool CSourceEditorDoc::MayWriteOver(const std::string& path) {
  if (path != m_diskPath || !m_diskIdentity) return true;
  DiskChange change = ChangeOnDisk(*m_diskIdentity, pelmora::ReadFileIdentity(path));
  if (change == DiskChange::kNone) return true;
  return wxGetApp().MessageBox(PathToWx(OverwriteQuestion(path, change)),
                               wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION,
                               GetDocumentWindow()) == wxYES;
}

bool CSourceEditorDoc::DoOpenDocument(const wxString& file) {
  CSourceEditorCtrl* ctrl = Ctrl();
  const std::string path = PathFromWx(file);
  // Taken before the bytes: a change made meanwhile counts as one at the save.
  std::optional<pelmora::FileIdentity> identity = pelmora::ReadFileIdentity(path);
  std::string bytes;
  if (!ctrl || !pelmora::ReadFileWhole(path, bytes)) {
    wxLogError("Cannot open the file \"%s\".", file);
    return false;
  }
  m_form = DetectSourceForm(bytes);
  std::string text = DecodeSourceText(bytes, m_form);
  // AppendTextRaw takes its length as an int, so a longer text cannot be handed over.
  if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    wxLogError("The file \"%s\" is too large for the editor.", file);
    return false;
  }
  ctrl->ClearAll();
  ctrl->AppendTextRaw(text.data(), static_cast<int>(text.size()));
  // Sets the line end for lines typed from now on; those already in the text stay as they are.
  // Without a dominant one the control keeps its mode.
  if (std::optional<LineEnd> end = DominantLineEnd(bytes)) ctrl->SetEOLMode(EolModeOf(*end));
  // Must follow the loading: otherwise Undo could take the loaded text away again, and the fresh
  // document would count as modified.
  ctrl->EmptyUndoBuffer();
  ctrl->SetSavePoint();
  ctrl->GotoPos(0);
  RememberFileOnDisk(path, identity);
  return true;
}

// Encodes the control's text for the file. On agreement to UTF-8, form is changed for the caller;
// no value means there is no control or the user declined.
std::optional<std::string> CSourceEditorDoc::FileBytes(const wxString& file, SourceForm& form) {
  CSourceEditorCtrl* ctrl = Ctrl();
  if (!ctrl) return std::nullopt;
  std::string text = EditorBytes(*ctrl);
  if (std::optional<UnstorableChar> bad = FindUnstorableChar(text, form)) {
    int line = ctrl->LineFromPosition(static_cast<int>(bad->offset)) + 1;
    if (!AgreesToStoreAsUtf8(file, bad->code, line)) return std::nullopt;
    form = SourceForm::kUtf8WithMark;
  }
  return EncodeSourceText(text, form);
}

bool CSourceEditorDoc::DoSaveDocument(const wxString& file) {
  const std::string path = PathFromWx(file);
  if (!MayWriteOver(path)) return false;  // the user keeps the file as it is
  // Works on a copy, so a declined or failed save leaves m_form as it was.
  SourceForm form = m_form;
  std::optional<std::string> bytes = FileBytes(file, form);
  if (!bytes) return false;
  // Every name of a file with several sees the saved text.
  if (!pelmora::ReplaceFileWhole(path, *bytes, pelmora::FileSync::kToDisk,
                                 pelmora::WhereNoNewFile::kWriteInPlace,
                                 pelmora::OtherNames::kSeeNew)) {
    // Read errno before any other call can overwrite it.
    wxString reason = wxString::FromUTF8(pelmora::SystemErrorText(errno));
    wxGetApp().MessageBox(wxString::Format("Cannot write the file \"%s\": %s.", file, reason),
                          wxOK | wxICON_ERROR, GetDocumentWindow());
    return false;
  }
  // Without the new identity, the next save would take this one for a change made by someone else.
  RememberFileOnDisk(path, pelmora::ReadFileIdentity(path));
  m_form = form;
  Ctrl()->SetSavePoint();
  return true;
}

void CSourceEditorDoc::OnSaveCommand(wxCommandEvent&) { Save(); }

void CSourceEditorDoc::OnSaveAsCommand(wxCommandEvent&) { SaveAs(); }

void CSourceEditorDoc::OnUpdateSave(wxUpdateUIEvent& event) {
  bool modified = IsModified();
  event.Enable(modified);
  // The star follows the edits through this update event, not through a handler for text changes.
  UpdateModifiedMark(modified);
}

// Only a running build of the project that contains this file blocks the check.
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
  // A file outside the current project is checked by a temporary project that lasts until this
  // function returns.
  CPelmoraProject single(TheProjectHost());
  single.CheckSyntax(path);
}

void CSourceEditorDoc::OnRemoveFromProject() {
  CPelmoraProject* project = TheMainFrame().GetProject();
  if (!project) return;
  // Comes before the save question, so cancelling there keeps the document open but the file is
  // already out of the project.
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
