/*
 * Runs the program from start-up to exit: it builds the document templates, reads the command
 * line, loads the recent lists, compares the stored version and then creates and shows the main
 * frame. The order matters, because the recent file list lives in the document manager and the
 * version check may reset the workspace that the frame restores. Files from the command line, the
 * Open dialog and the recent file list go through OpenDocumentFile, which hands projects to the
 * frame and other files to the document manager. The plain message boxes and the file dialog can
 * be answered by hooks instead of the user. At exit the lists are stored before the settings are
 * flushed and the document manager is deleted.
 */
#include "ide/app/obrenta_app.h"

#include <memory>

#include <strings.h>

#include <cstdio>
#include <filesystem>

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
// After the box it builds on.
#include <wx/generic/msgdlgg.h>

#include "ide/app/dialogs.h"
#include "ide/app/document_templates.h"
#include "ide/app/editor_doc.h"
#include "ide/app/editor_view.h"
#include "ide/app/main_frame.h"
#include "ide/app/path_text.h"
#include "ide/app/recent_file_list.h"
#include "ide/app/user_images_ui.h"
#include "ide/core/project_paths.h"
#include "ide/core/text_util.h"
#include "ide/core/tool_run.h"

wxIMPLEMENT_APP_NO_MAIN(obrenta::CObrentaApp);

namespace obrenta {

namespace {

// Limits how many numbered entries are read back for either list; saving writes as many as the
// history holds.
const int kRecentCount = 10;

// The name must match as a whole after one leading "-" or "/". "/regserver" is a switch, while an
// absolute path such as "/home/a.c" starts with a slash too but matches no name, so the caller
// takes it as a file.
bool IsSwitch(const std::string& arg, std::initializer_list<const char*> names) {
  if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) return false;
  for (const char* name : names)
    if (::strcasecmp(arg.c_str() + 1, name) == 0) return true;
  return false;
}

// The recent lists keep "File1".."File10" (or "Project%d") in a section.
void LoadRecentList(wxFileHistory& history, wxConfigBase& config, const char* section,
                    const char* format) {
  std::vector<wxString> paths;
  for (int n = 1; n <= kRecentCount; ++n) {
    wxString path;
    // The first missing or empty entry ends the list: with File1, File2 and File4 stored, two
    // paths are loaded.
    if (!config.Read(wxString::Format("/%s/", section) + wxString::Format(format, n), &path) ||
        path.empty())
      break;
    paths.push_back(path);
  }
  // AddFileToHistory puts each path at the top, so the oldest goes in first. Entries A, B, C are
  // added as C, B, A, which leaves A on top again.
  for (auto it = paths.rbegin(); it != paths.rend(); ++it) history.AddFileToHistory(*it);
}

void SaveRecentList(wxFileHistory& history, wxConfigBase& config, const char* section,
                    const char* format) {
  // Without this, a list that became shorter would leave its old tail behind: after going from
  // five entries to three, File4 and File5 would be read back at the next start.
  config.DeleteGroup(wxString::Format("/%s", section));
  for (size_t i = 0; i < history.GetCount(); ++i)
    config.Write(
        wxString::Format("/%s/", section) + wxString::Format(format, static_cast<int>(i + 1)),
        history.GetHistoryFile(i));
}

}  // namespace

// The product version of the program's own version record.
uint32_t PackedProgramVersion() {
  CFileVersionInfo version;
  version.CreateForModule();
  const CFileVersionInfo::FixedInfo& fixed = version.Fixed();
  // Each 32-bit half holds two 16-bit numbers, the higher one first: a productVersionMS of
  // 0x00020005 passes 2 and 5.
  return PackVersion(fixed.productVersionMS >> 16, fixed.productVersionMS & 0xFFFF,
                     fixed.productVersionLS >> 16, fixed.productVersionLS & 0xFFFF);
}

ShellCommand ParseShellCommand(const std::vector<std::string>& args,
                               const std::string& currentFolder) {
  ShellCommand command;
  if (args.empty()) return command;
  // Only the first argument can be a switch. Arguments after a recognised switch are ignored, and
  // a switch in a later place is taken as a file name.
  const std::string& arg = args.front();
  if (IsSwitch(arg, {"Register", "Regserver", "RegisterPerUser", "RegserverPerUser"}))
    command.kind = ShellCommand::Register;
  else if (IsSwitch(arg, {"Unregister", "Unregserver", "UnregisterPerUser", "UnregserverPerUser"}))
    command.kind = ShellCommand::Unregister;
  else {
    command.kind = ShellCommand::FileOpen;
    for (const std::string& file : args)
      command.files.push_back(
          currentFolder.empty() ? file : MakeAbsolutePath(currentFolder + "/", file));
  }
  return command;
}

namespace {

// A failed check of the class library goes to standard error, the program's
// log, and the program goes on: no box asks the user whether to stop it, and
// checks failing on two threads at once do not end it either.
void LogAssertFailure(const wxString& file, int line, const wxString& func, const wxString& cond,
                      const wxString& msg) {
  wxString text = wxString::Format(
      "Obrenta: a check of the class library failed at %s(%d) in %s(): %s", file, line, func, cond);
  if (!msg.empty()) text += ": " + msg;
  std::fprintf(stderr, "%s\n", text.utf8_str().data());
}

// One line for each file that does not exist.
wxString MissingFilesText(const std::vector<std::string>& files) {
  wxString text;
  for (const std::string& file : files)
    text += wxString::Format("The file \"%s\" does not exist.\n", PathToWx(file));
  // Takes off the line break after the last entry; the callers here pass at least one file.
  text.RemoveLast();
  return text;
}

}  // namespace

CObrentaApp::CObrentaApp() {
  wxSetAssertHandler(LogAssertFailure);
  SetAppName("Obrenta");
  // The class library's own questions (save changes?) carry the program's title.
  SetAppDisplayName(kAppTitle);
  SetVendorName("Brevane srl");
  m_strUserImagesPath = DefaultUserImagesPath();
}

CObrentaApp::~CObrentaApp() = default;

void CObrentaApp::CreateDocumentTemplates() {
  // m_pDocManager is a plain wxDocManager pointer, so the derived pointer is kept for the
  // SetTextTemplate call below.
  auto* manager = new CDocManager;
  m_pDocManager = manager;
  // A template registers itself with the manager given to its constructor, and the manager deletes
  // it. The template members are therefore borrowed pointers that end with m_pDocManager in
  // OnExit.
  m_pProjectTemplate = new CProjectDocTemplate(m_pDocManager);
  m_pSourceTemplate = new wxDocTemplate(m_pDocManager, "C Source Files (*.c)", "*.c", wxEmptyString,
                                        "c", "C Source", "C Source View",
                                        CLASSINFO(CSourceEditorDoc), CLASSINFO(CSourceEditorView));
  m_pHeaderTemplate = new wxDocTemplate(m_pDocManager, "C Header Files (*.h)", "*.h", wxEmptyString,
                                        "h", "C Header", "C Header View",
                                        CLASSINFO(CSourceEditorDoc), CLASSINFO(CSourceEditorView));
  m_pResourceTemplate =
      new wxDocTemplate(m_pDocManager, "Resource Files (*.mco)", "*.mco", wxEmptyString, "mco",
                        "Resource", "Resource View", CLASSINFO(wxDocument), CLASSINFO(CPlainView));
  // NewSourceDocument also creates its documents from this template, so a new file has the default
  // extension "c" although the filter takes headers as well.
  m_pSourceHeaderTemplate = new wxDocTemplate(
      m_pDocManager, "All C Files (*.c;*.h)", "*.c;*.h", wxEmptyString, "c", "C File",
      "C File View", CLASSINFO(CSourceEditorDoc), CLASSINFO(CSourceEditorView));
  manager->SetTextTemplate(m_pSourceHeaderTemplate);
  m_pAllFilesTemplate = new wxDocTemplate(
      m_pDocManager, "All Supported Files (*.c;*.h;*.mco)", "*.c;*.h;*.mco", wxEmptyString, "c",
      "All Files", "All Files View", CLASSINFO(wxDocument), CLASSINFO(CPlainView));
}

// Raises the stage counter as start-up proceeds and sets it to zero at the end, since OnExit
// returns a stage other than zero as the exit code. Returning false ends the program before its
// event loop starts.
bool CObrentaApp::OnInit() {
  ++m_nStartupStage;  // base initialisation
  // Every setting goes through m_pSettings; the class library must not make
  // a configuration file of its own on demand.
  wxConfigBase::DontCreateOnDemand();
  UseFileNameConv();
  // Settings put in place earlier through UseSettings are kept.
  if (!m_pSettings) m_pSettings = std::make_unique<CWxSettings>();
  CreateDocumentTemplates();
  // With an error code the call returns an empty path instead of throwing, and ParseShellCommand
  // then leaves the file names as they were given.
  std::error_code noFolder;
  ShellCommand shell =
      ParseShellCommand(m_commandLine, std::filesystem::current_path(noFolder).string());
  if (shell.kind == ShellCommand::Register || shell.kind == ShellCommand::Unregister) {
    // The desktop's file types come with the installation; nothing to do.
    m_nStartupStage = 0;
    return false;
  }
  ++m_nStartupStage;  // the editing component is part of the program
  ++m_nStartupStage;  // no further services to start
  // Needs the settings and the document manager, because RecentFiles() is the manager's own
  // history.
  InitRecentLists();
  // Has to come before ShowMainFrame, which may restore the workspace this call deletes, and
  // before m_bShowWelcome is tested.
  CheckSetupVersion(shell.kind == ShellCommand::FileOpen);

  auto* frame = new CMainFrame(m_pDocManager);
  ++m_nStartupStage;  // frame created
  ++m_nStartupStage;  // shell command
  if (!m_pSettings->ReadProblem().empty()) TellOverFrame(*frame, m_pSettings->ReadProblem());
  ShowMainFrame(frame, shell);
  // The Welcome dialog comes once the frame is up, so it opens above it.
  if (m_bShowWelcome)
    frame->CallAfter([frame] {
      wxCommandEvent welcome(wxEVT_MENU, WxId(ID_HELP_WELCOME));
      frame->GetEventHandler()->ProcessEvent(welcome);
    });
  // Menu events that no window handled reach the application. The recent entries arrive as ranges
  // of ids, from which the handlers work out the index.
  Bind(wxEVT_MENU, &CObrentaApp::OnFileNew, this, WxId(ID_FILE_NEW));
  Bind(wxEVT_MENU, &CObrentaApp::OnFileOpen, this, WxId(ID_FILE_OPEN));
  Bind(wxEVT_MENU, &CObrentaApp::OnAppAbout, this, WxId(ID_APP_ABOUT));
  Bind(wxEVT_MENU, &CObrentaApp::OnOpenRecentProject, this, ID_RECENT_PROJECT_FIRST,
       ID_RECENT_PROJECT_LAST);
  Bind(wxEVT_MENU, &CObrentaApp::OnOpenRecentFile, this, ID_FILE_MRU_FIRST, ID_FILE_MRU_LAST);
  m_nStartupStage = 0;
  return true;
}

// Told once the frame is up: at its first activation, or after a short while
// when it is not activated (the focus stayed with another program).
void CObrentaApp::TellOverFrame(CMainFrame& frame, const wxString& text) {
  constexpr int kLongestWaitMs = 2000;
  // The activation handler and the timer handler hold copies of one lambda, and the shared flag
  // lets only the first of them show the box. Each call of TellOverFrame has a flag of its own, so
  // two different problems are both told.
  auto told = std::make_shared<bool>(false);
  auto tell = [this, &frame, text, told] {
    if (*told) return;
    *told = true;
    // Puts the box off until the current event has been handled, so that no modal loop starts
    // inside the activation handler.
    frame.CallAfter([this, &frame, text] { MessageBoxOver(text, wxOK | wxICON_WARNING, frame); });
  };
  frame.Bind(wxEVT_ACTIVATE, [tell](wxActivateEvent& event) {
    event.Skip();
    if (event.GetActive()) tell();
  });
  // The handler bound below holds the shared pointer and so keeps the timer alive after this
  // function returns. A timer destroyed here would stop and never fire.
  auto timer = std::make_shared<wxTimer>(&frame);
  frame.Bind(wxEVT_TIMER, [tell, timer](wxTimerEvent&) { tell(); }, timer->GetId());
  timer->StartOnce(kLongestWaitMs);
}

void CObrentaApp::ShowMainFrame(CMainFrame* frame, const ShellCommand& shell) {
  // Comes before any file is opened, because MessageBox and the file dialog take the top window as
  // their parent when none is given.
  SetTopWindow(frame);
  std::vector<std::string> missing;
  if (shell.kind == ShellCommand::Nothing)
    frame->LoadMDIState();
  for (const std::string& file : shell.files) {
    if (PathExists(file))
      OpenDocumentFile(file);
    else
      missing.push_back(file);
  }
  frame->AcceptDroppedFiles();
  // The placement is restored while the frame is still hidden, so it does not first appear
  // somewhere else and then jump.
  frame->RestorePlacement();
  frame->Show();
  if (!missing.empty()) TellOverFrame(*frame, MissingFilesText(missing));
}

void CObrentaApp::TellMissingFiles(const std::vector<std::string>& files, wxWindow* parent) {
  MessageBox(MissingFilesText(files), wxOK | wxICON_WARNING, parent);
}

int CObrentaApp::OnExit() {
  // Runs still going end before the objects their threads post to.
  CToolRun::StopAll();
  // Has to happen while the document manager exists, since the recent files are read from its
  // history. SaveSettings then flushes what was written here.
  if (m_pSettings && m_pDocManager) SaveRecentLists();
  if (m_pSettings) SaveSettings();
  delete m_pDocManager;
  m_pDocManager = nullptr;
  int result = wxApp::OnExit();
  return m_nStartupStage != 0 ? m_nStartupStage : result;
}

void CObrentaApp::CheckSetupVersion(bool opensFile) {
  // The qualified name is needed: inside the class a plain CheckSetupVersion would find this
  // member instead of the free function that makes the comparison.
  SetupVersionCheck check =
      obrenta::CheckSetupVersion(*m_pSettings, PackedProgramVersion(), opensFile);
  if (check.showWelcome) m_bShowWelcome = true;
  if (check.resetWorkspace) m_pSettings->DeleteSection(kWorkspace);
  SaveSettings();
}

void CObrentaApp::SaveSettings() {
  if (m_pSettings->Flush()) {
    m_toldWriteProblem.clear();
    return;
  }
  wxString problem = m_pSettings->WriteProblem();
  // A text that differs from the last one is told even if no write succeeded in between; a failure
  // without a text stays silent.
  if (problem.empty() || problem == m_toldWriteProblem) return;
  // Noted before the box opens, so that another failing save while the box is up does not open a
  // second one for the same problem.
  m_toldWriteProblem = problem;
  MessageBox(problem, wxOK | wxICON_WARNING);
}

// Empties the file list and makes the project list anew, so a second call replaces the entries
// instead of mixing them with the old ones.
void CObrentaApp::InitRecentLists() {
  while (RecentFiles().GetCount() > 0) RecentFiles().RemoveFileFromHistory(0);
  LoadRecentList(RecentFiles(), m_pSettings->Config(), "Recent File List", "File%d");
  m_pRecentProjectList = std::make_unique<CRecentFileListEx>(kRecentCount, ID_RECENT_PROJECT_FIRST);
  LoadRecentList(*m_pRecentProjectList, m_pSettings->Config(), "Recent Project List", "Project%d");
}

void CObrentaApp::SaveRecentLists() {
  SaveRecentList(RecentFiles(), m_pSettings->Config(), "Recent File List", "File%d");
  // The project list exists from InitRecentLists on; before that its stored section is left
  // untouched.
  if (m_pRecentProjectList)
    SaveRecentList(*m_pRecentProjectList, m_pSettings->Config(), "Recent Project List",
                   "Project%d");
}

void CObrentaApp::AddToRecentProjectList(const std::string& path) {
  if (m_pRecentProjectList && !path.empty()) m_pRecentProjectList->AddFileToHistory(PathToWx(path));
}

std::vector<std::string> CObrentaApp::DoPromptFileNames(
    const wxString& title, long style, const std::vector<wxDocTemplate*>& templates,
    const std::string& folder) {
  // The hook receives neither the templates nor the folder, and its paths are returned as they
  // are.
  if (m_fileDialogHook) return m_fileDialogHook(title, style);
  std::vector<wxDocTemplate*> list = templates;
  if (list.empty())
    for (wxObject* object : m_pDocManager->GetTemplates())
      list.push_back(static_cast<wxDocTemplate*>(object));
  // Builds pairs of description and pattern split by "|", such as "C Source Files (*.c)|*.c|". A
  // template lacking either part is left out, as an empty part would upset the pairing, and the
  // closing entry for all files keeps the filter from being empty.
  wxString filter;
  for (wxDocTemplate* temp : list) {
    if (temp->GetDescription().empty() || temp->GetFileFilter().empty()) continue;
    filter += temp->GetDescription() + "|" + temp->GetFileFilter() + "|";
  }
  filter += "All Files (*.*)|*";
  wxFileDialog dialog(GetTopWindow(), title, PathToWx(folder), wxEmptyString, filter, style);
  std::vector<std::string> paths;
  if (dialog.ShowModal() != wxID_OK) return paths;
  wxArrayString chosen;
  // wxFileDialog gives the choice through GetPaths in multiple mode and through GetPath otherwise.
  // A cancelled dialog has already returned an empty list, so callers can simply loop over the
  // result.
  if (style & wxFD_MULTIPLE)
    dialog.GetPaths(chosen);
  else
    chosen.push_back(dialog.GetPath());
  for (const wxString& path : chosen) paths.push_back(PathFromWx(path));
  return paths;
}

// A null result does not always mean failure: a project gives null too, because the frame opens it
// and no document results. An empty path or an unreadable file also gives null, without a message
// from here.
wxDocument* CObrentaApp::OpenDocumentFile(const std::string& path) {
  if (path.empty()) return nullptr;
  // A project goes to the frame as it is, whatever bytes its name holds.
  if (EqualNoCase(GetFileExtension(path), ".kprj")) {
    if (CMainFrame* frame = GetMainFrame()) frame->OpenProject(path);
    return nullptr;
  }
  wxString name = PathToWx(path);
  if (!wxFileName::IsFileReadable(name)) return nullptr;
  return m_pDocManager->CreateDocument(name, wxDOC_SILENT);
}

wxDocument* CObrentaApp::NewSourceDocument() {
  wxDocument* document = m_pSourceHeaderTemplate->CreateDocument(wxEmptyString, wxDOC_NEW);
  if (!document) return nullptr;
  // Working from the template directly avoids any choice between templates, so the steps the
  // document manager would take for a new document are done here: name it, attach its template,
  // then let it initialise itself.
  document->SetDocumentName(m_pSourceHeaderTemplate->GetDocumentName());
  document->SetDocumentTemplate(m_pSourceHeaderTemplate);
  if (!document->OnNewDocument()) {
    // A wxDocument deletes itself when its last view goes, so the document is not deleted here and
    // must not be used after this call.
    document->DeleteAllViews();
    return nullptr;
  }
  return document;
}

int CObrentaApp::MessageBox(const wxString& text, long style, wxWindow* parent) {
  if (m_messageBoxHook) return m_messageBoxHook(text, style);
  return wxMessageBox(text, kAppTitle, style, parent ? parent : GetTopWindow());
}

namespace {

// A message box centred over its window, also while the window is still
// settling at its place and size as the box opens: the box follows it.
class CBoxOverWindow : public wxGenericMessageDialog {
 public:
  // The box listens to the window's events through a reference, so the window must outlive the
  // box.
  CBoxOverWindow(wxWindow& window, const wxString& text, long style)
      : wxGenericMessageDialog(&window, text, kAppTitle, style), m_window(window) {
    m_window.Bind(wxEVT_SIZE, &CBoxOverWindow::OnWindowChanged, this);
    m_window.Bind(wxEVT_MOVE, &CBoxOverWindow::OnWindowChanged, this);
  }
  // Unbinds with the same arguments as the constructor used; otherwise the window would go on
  // calling a destroyed box.
  ~CBoxOverWindow() override {
    m_window.Unbind(wxEVT_SIZE, &CBoxOverWindow::OnWindowChanged, this);
    m_window.Unbind(wxEVT_MOVE, &CBoxOverWindow::OnWindowChanged, this);
  }

 private:
  void OnWindowChanged(wxEvent& event) {
    event.Skip();
    // Events may arrive between construction and ShowModal, when there is nothing on screen to
    // move yet.
    if (IsShown()) CentreOnParent();
  }

  wxWindow& m_window;
};

}  // namespace

// The user's answer is dropped, so this suits boxes that only tell something.
void CObrentaApp::MessageBoxOver(const wxString& text, long style, wxWindow& window) {
  if (m_messageBoxHook) {
    m_messageBoxHook(text, style);
    return;
  }
  CBoxOverWindow box(window, text, style);
  box.ShowModal();
}

void CObrentaApp::OnFileNew(wxCommandEvent&) { NewSourceDocument(); }

void CObrentaApp::OnFileOpen(wxCommandEvent&) {
  // The template for both kinds comes first, which makes "*.c;*.h" the filter selected when the
  // dialog opens.
  for (const std::string& path :
       DoPromptFileNames("Open", wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST,
                         {m_pSourceHeaderTemplate, m_pSourceTemplate, m_pHeaderTemplate}))
    OpenDocumentFile(path);
}

void CObrentaApp::OnAppAbout(wxCommandEvent&) {
  CAboutDlg dialog(GetTopWindow());
  dialog.ShowModal();
}

void CObrentaApp::OnOpenRecentProject(wxCommandEvent& event) {
  // The menu id gives the place in the list: the first id plus 2 is entry 2, the third. The bounds
  // check turns away ids for entries the list does not hold.
  size_t index = static_cast<size_t>(event.GetId() - ID_RECENT_PROJECT_FIRST);
  if (index >= m_pRecentProjectList->GetCount()) return;
  std::string path = PathFromWx(m_pRecentProjectList->GetHistoryFile(index));
  CMainFrame* frame = GetMainFrame();
  // A project that does not load tells why itself and leaves the list; one
  // that waits for the open project (kept by the user, or not saved) stays.
  if (frame && frame->OpenProject(path) == ProjectOpening::kNotLoaded)
    m_pRecentProjectList->RemoveFileFromHistory(index);
}

void CObrentaApp::OnOpenRecentFile(wxCommandEvent& event) {
  size_t index = static_cast<size_t>(event.GetId() - ID_FILE_MRU_FIRST);
  if (index >= RecentFiles().GetCount()) return;
  std::string path = PathFromWx(RecentFiles().GetHistoryFile(index));
  if (OpenDocumentFile(path)) return;
  // The entry goes whenever no document resulted, but the box appears only when the file is
  // missing.
  RecentFiles().RemoveFileFromHistory(index);
  if (!PathExists(path)) TellMissingFiles({path}, GetMainFrame());
}

}  // namespace obrenta
