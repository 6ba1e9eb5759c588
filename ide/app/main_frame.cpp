/*
 * Builds the main window of the IDE and carries out its commands on the open project, the
 * documents, the docked panes and the serial port list. Commands arrive as menu events, which a
 * focused pane or the find box may take before the handlers bound by name from the command table.
 * Tools report back through a process-wide host object that reaches the frame by a global pointer,
 * null while no frame exists. The frame owns the project and lends the explorer a plain pointer to
 * it, so the explorer must be detached before the project is replaced. On closing, the session is
 * saved before the documents are closed.
 */
#include "ide/app/main_frame.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/stdpaths.h>

#include "ide/app/command_ui.h"
#include "ide/app/dialogs.h"
#include "ide/app/document_round.h"
#include "ide/app/help_book.h"
#include "ide/app/editor_doc.h"
#include "ide/app/editor_view.h"
#include "ide/app/obrenta_app.h"
#include "ide/app/output_pane.h"
#include "ide/app/port_list_ui.h"
#include "ide/app/project_explorer_bar.h"
#include "ide/app/terminal_bar.h"
#include "ide/app/tool_launch.h"
#include "ide/app/user_tools_ui.h"
#include "ide/app/path_text.h"
#include "ide/core/example_copy.h"
#include "ide/core/project_paths.h"
#include "ide/core/tool_commands.h"
#include "ide/core/tool_kind.h"
#include "platform/resolved_paths.h"

namespace obrenta {

namespace {

// Set at the start of the frame's constructor and cleared at the end of its destructor. The relay
// and the message boxes must cope with null, since reports can arrive outside that span.
CMainFrame* g_pMainFrame = nullptr;

// Relays the project's reports to the frame that exists at the time.
class CProjectHostRelay : public IProjectHost {
 public:
  // Lines of the kinds the Output pane shows wait in its feed, which the
  // pane takes in slices while the program is idle; the others are dropped.
  void PostLine(std::string line, int kind) override {
    // The kind is tested first, so lines of other kinds never enter the feed. The wake-up is
    // needed because an application with no events waiting would not reach its idle handling, and
    // the lines would stay unseen until the next input.
    if (IsShownInOutput(kind) && TheOutputFeed().Push(std::move(line)) && wxTheApp) wxTheApp->WakeUpIdle();
  }
  void PostFinished(int exitCode, int kind) override {
    // CallAfter queues the call for the main thread's event loop, so the window code does not run
    // inside the caller. Both numbers are captured by value because the caller has returned by
    // then.
    if (wxTheApp)
      wxTheApp->CallAfter([exitCode, kind] {
        // Tested when the queued call runs, not when it is posted: the frame may have been
        // destroyed in between.
        if (g_pMainFrame) g_pMainFrame->OnToolFinished(exitCode, kind);
      });
  }
  void ClearOutput() override {
    if (g_pMainFrame) g_pMainFrame->Output().ClearOutput();
  }
  void ShowError(const std::string& text) override {
    wxGetApp().MessageBox(wxString::FromUTF8(text), wxOK | wxICON_ERROR, g_pMainFrame);
  }
  void ReportFileError(const std::string& path, int error) override {
    wxGetApp().MessageBox(wxString::Format("%s\n%s", PathToWx(path),
                                           wxString::FromUTF8(FormatSystemErrorMessage(error))),
                          wxOK | wxICON_EXCLAMATION, g_pMainFrame);
  }
  void AddToRecentProjects(const std::string& path) override {
    wxGetApp().AddToRecentProjectList(path);
  }
  void OpenInConsole(const ToolCommand& command) override {
    // An empty string means the command was launched; other text is the reason it was not, and is
    // shown to the user.
    std::string problem = LaunchInTerminalWindow(command);
    if (!problem.empty()) ShowError(problem);
  }
};

// Documents of the document manager, as a vector.
std::vector<wxDocument*> AllDocuments(wxDocManager* manager) {
  std::vector<wxDocument*> documents;
  for (wxObject* object : manager->GetDocuments())
    documents.push_back(static_cast<wxDocument*>(object));
  return documents;
}

}  // namespace

WorkspaceDocument WorkspaceDocumentOf(const wxDocument& document) {
  // The second value is wxWidgets' record of whether the document has been saved to, or loaded
  // from, its file. It is not the same as being unmodified.
  return {PathFromWx(document.GetFilename()), document.GetDocumentSaved()};
}

COutputFeed& TheOutputFeed() {
  // Never destroyed: reader threads may post until the program's very end.
  static COutputFeed* feed = new COutputFeed;
  return *feed;
}

IProjectHost& TheProjectHost() {
  // One relay serves every project. It holds no state of its own and looks up the frame on each
  // call, so a project may keep the reference whatever happens to the window.
  static CProjectHostRelay relay;
  return relay;
}

CMainFrame* GetMainFrame() { return g_pMainFrame; }

// Dereferences without a test, so call it only while the frame exists. Code that may run earlier
// or later uses GetMainFrame and checks for null.
IMainFrame& TheMainFrame() { return *g_pMainFrame; }

// The order of the steps matters. Ports and user tools are read before the toolbars that show them
// are built, the panes exist before the saved layout is applied to them, and the customization
// loaded with the toolbars supplies the keys for the accelerators.
CMainFrame::CMainFrame(wxDocManager* manager) : m_portTimer(this) {
  g_pMainFrame = this;
  Create(manager, nullptr, wxID_ANY, kAppTitle, wxDefaultPosition, wxSize(1024, 720));
  // Keeps the tabbed frame from adding a Window menu of its own; the menu bar built below brings
  // one, which m_windowList looks after.
  SetWindowMenu(nullptr);
  m_mgr.SetManagedWindow(this);
  RefreshPorts();
  m_portList.LoadSerialPortSetting(GetSettings());
  CreateMenuBar();
  m_userTools = UserToolsAtStart(GetSettings());
  // No toolbar has been built yet, so this call fills the Tools menu and leaves the toolbars
  // alone.
  ShowUserTools();
  m_UserImages = LoadUserImageSet(wxGetApp().m_strUserImagesPath);
  CreateToolBars();
  CreateStatusBar6();
  CreateDockingWindows();
  SetAccelerators();
  BindCommands();
  wxString layout;
  if (wxGetApp().Settings().Config().Read(ConfigPath(kWorkspace, "Layout"), &layout) &&
      !layout.empty())
    m_mgr.LoadPerspective(layout, false);
  ShowToolbarsAsCustomized();
  m_mgr.Update();
  UpdatePortCombo();
  // Looks for added or removed ports every 2000 milliseconds, that is, every two seconds.
  m_portTimer.Start(2000);
}

// Takes things apart from the users to the used: the timer stops first, the explorer lets go of
// the project before the project is deleted, and the layout manager is detached while the frame it
// manages still exists.
CMainFrame::~CMainFrame() {
  m_portTimer.Stop();
  if (m_wndProjectExplorer) m_wndProjectExplorer->SetProject(nullptr);
  m_pProject.reset();
  // The recent lists outlive the frame and its menus.
  wxGetApp().RecentFiles().RemoveMenu(m_pRecentFilesMenu);
  wxGetApp().RecentProjects().RemoveMenu(m_pRecentProjectsMenu);
  m_mgr.UnInit();
  // From here on, queued tool reports find no frame and do nothing.
  g_pMainFrame = nullptr;
}

ISettings& CMainFrame::GetSettings() { return wxGetApp().Settings(); }

void CMainFrame::WriteSettings() { wxGetApp().SaveSettings(); }

void CMainFrame::CreateMenuBar() {
  // BuildMenuBar fills this map with popup menus keyed by command number. Command numbers and
  // wxWidgets ids are two separate numberings: CommandOfWxId and WxId convert between them, and
  // mixing them up finds no menu or binds the wrong event. A key that is absent yields a null
  // pointer here.
  std::map<int, wxMenu*> popups;
  wxMenuBar* bar = BuildMenuBar(popups);
  SetMenuBar(bar);
  m_pRecentFilesMenu = popups[CommandOfWxId(ID_FILE_MRU_FIRST)];
  m_pRecentProjectsMenu = popups[CommandOfWxId(ID_RECENT_PROJECT_FIRST)];
  m_pPortMenu = popups[ID_SERIAL_PORT];
  m_pToolbarsMenu = popups[ID_VIEW_TOOLBARS];
  m_pToolsMenu = popups[ID_TOOLS_USER_PLACEHOLDER];
  // The Build and Window menus are looked up by title, so a change of either title in the menu bar
  // must be made here too.
  m_pBuildMenu = bar->GetMenu(bar->FindMenu("Build"));
  m_windowList.Attach(*this, bar->GetMenu(bar->FindMenu("Window")), *GetDocumentManager());
  // UseMenu registers the menu for later changes to the list; AddFilesToMenu then puts in the
  // entries already known.
  wxGetApp().RecentFiles().UseMenu(m_pRecentFilesMenu);
  wxGetApp().RecentFiles().AddFilesToMenu(m_pRecentFilesMenu);
  wxGetApp().RecentProjects().UseMenu(m_pRecentProjectsMenu);
  wxGetApp().RecentProjects().AddFilesToMenu(m_pRecentProjectsMenu);
}

// The find box and the port box stand on a toolbar in place of a button;
// each exists once and moves when the toolbars are built again.
wxControl* CMainFrame::MakeToolControl(wxAuiToolBar& bar, int command) {
  wxControl* control = nullptr;
  if (command == CommandOfWxId(ID_EDIT_FIND_COMBO)) {
    if (!m_pFindCombo) {
      m_pFindCombo =
          new wxComboBox(&bar, ID_EDIT_FIND_COMBO, wxEmptyString, wxDefaultPosition,
                         wxSize(150, -1), 0, nullptr, wxCB_DROPDOWN | wxTE_PROCESS_ENTER);
      m_pFindCombo->Bind(wxEVT_TEXT_ENTER, &CMainFrame::OnFindComboEnter, this);
      return m_pFindCombo;
    }
    control = m_pFindCombo;
  } else if (command == ID_SERIAL_PORT) {
    if (!m_pPortCombo) {
      m_pPortCombo = new wxChoice(&bar, WxId(ID_SERIAL_PORT), wxDefaultPosition, wxSize(180, -1));
      return m_pPortCombo;
    }
    control = m_pPortCombo;
  }
  // An existing box can be handed out only while the frame itself is its parent. Code that tears
  // down a toolbar must therefore move the boxes back to the frame first, or they would be
  // destroyed with the bar, leaving these pointers dangling.
  if (!control || control->GetParent() != this)
    return nullptr;  // a box already placed stands once only
  control->Reparent(&bar);
  control->Show();
  return control;
}

void CMainFrame::CreateToolBars() {
  // Must come before the toolbars are built and before SetAccelerators runs, which reads the keys
  // from the same customization.
  m_customization = LoadCustomization(GetSettings());
  BuildToolBars();
  FillCustomMenuItems();
}

void CMainFrame::CreateStatusBar6() {
  wxStatusBar* bar = CreateStatusBar(6, wxSTB_DEFAULT_STYLE);
  // The width -1 gives field 0 whatever space the fixed fields leave. Field 1 takes the line and
  // column, field 2 the overtype state and fields 3 to 5 the lock keys; other methods here use
  // these numbers directly.
  const int widths[6] = {-1, 160, 40, 40, 40, 40};
  bar->SetStatusWidths(6, widths);
}

// The names given to the panes are the keys under which a saved layout finds them again. Renaming
// one makes existing layouts lose its place. The captions can change freely.
void CMainFrame::CreateDockingWindows() {
  m_wndProjectExplorer = new CFileViewBar(this, *this);
  m_wndOutput = new COutputViewBar(this, *this, TheOutputFeed());
  m_wndTerminal = new CTerminalBar(this, *this);
  m_mgr.AddPane(GetClientWindow(),
                wxAuiPaneInfo().Name("Documents").CenterPane().PaneBorder(false));
  m_mgr.AddPane(m_wndProjectExplorer, wxAuiPaneInfo()
                                          .Name("ProjectExplorer")
                                          .Caption("Project Explorer")
                                          .Left()
                                          .BestSize(200, 200)
                                          .MinSize(120, 100)
                                          .CloseButton()
                                          .Floatable());
  m_mgr.AddPane(m_wndOutput, wxAuiPaneInfo()
                                 .Name("Output")
                                 .Caption("Output")
                                 .Bottom()
                                 .BestSize(100, 160)
                                 .MinSize(100, 80)
                                 .CloseButton()
                                 .Floatable());
  // Position 1 puts the terminal after the Output pane, which has the default position 0, in the
  // same dock at the bottom.
  m_mgr.AddPane(m_wndTerminal, wxAuiPaneInfo()
                                   .Name("Terminal")
                                   .Caption("Terminal")
                                   .Bottom()
                                   .Position(1)
                                   .BestSize(350, 160)
                                   .MinSize(100, 80)
                                   .CloseButton()
                                   .Floatable());
}

void CMainFrame::SetAccelerators() {
  // The list is kept as a member because the keyboard map dialog shows it as well.
  m_accelerators = BuildAccelerators(m_customization.keys);
  SetAcceleratorTable(
      wxAcceleratorTable(static_cast<int>(m_accelerators.size()), m_accelerators.data()));
}

// Joins the handler names in the command table to methods. The map is built once, on the first
// call. A name in the table that is absent here is passed over silently by BindCommands, so a new
// handler must be entered in this map to take effect.
const std::map<std::string, CMainFrame::CommandHandler>& CMainFrame::Handlers() {
  static const std::map<std::string, CommandHandler> handlers = {
      {"ProjectNew", &CMainFrame::OnProjectNew},
      {"ProjectOpen", &CMainFrame::OnProjectOpen},
      {"ProjectClose", &CMainFrame::OnProjectClose},
      {"ProjectSave", &CMainFrame::OnProjectSave},
      {"ProjectSaveAs", &CMainFrame::OnProjectSaveAs},
      {"ProjectAddFile", &CMainFrame::OnProjectAddFile},
      {"ProjectRemoveFile", &CMainFrame::OnProjectRemoveFile},
      {"BuildAll", &CMainFrame::OnBuildAll},
      {"Download", &CMainFrame::OnDownload},
      {"Go", &CMainFrame::OnGo},
      {"FileSaveAll", &CMainFrame::OnFileSaveAll},
      {"FileClose", &CMainFrame::OnFileClose},
      {"WindowCloseAll", &CMainFrame::OnWindowCloseAll},
      {"Help", &CMainFrame::OnHelp},
      {"HelpWelcome", &CMainFrame::OnHelpWelcome},
      {"ViewFullScreen", &CMainFrame::OnViewFullScreen},
      {"ViewStatusBar", &CMainFrame::OnViewStatusBar},
      {"Nothing", &CMainFrame::OnNothing},
      {"HelpKeyboardMap", &CMainFrame::OnHelpKeyboardMap},
      {"Exit", &CMainFrame::OnExit},
      {"TogglePane", &CMainFrame::OnTogglePane},
      {"NextPane", &CMainFrame::OnNextPane},
      {"PreviousPane", &CMainFrame::OnPreviousPane},
      {"FilePrintSetup", &CMainFrame::OnFilePrintSetup},
      {"WindowManager", &CMainFrame::OnWindowManager},
      {"ViewCustomize", &CMainFrame::OnViewCustomize},
      {"TabGroup", &CMainFrame::OnTabGroupCommand},
      {"TabbedDocument", &CMainFrame::OnNothing},
  };
  return handlers;
}

void CMainFrame::BindCommands() {
  Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
  // Each table row can give a command two bindings: its action by handler name, and one update
  // handler that enables or checks it. The rule is looked at first, so a tab group command gets
  // OnUpdateTabGroup only if its rule is neither Rules nor PaneToggle.
  for (const CommandDef& command : CommandTable()) {
    if (!command.handler.empty()) {
      auto it = Handlers().find(command.handler);
      if (it != Handlers().end()) Bind(wxEVT_MENU, it->second, this, WxId(command.id));
    }
    if (command.rule == EnablingRule::Rules)
      Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateByRules, this, WxId(command.id));
    else if (command.rule == EnablingRule::PaneToggle)
      Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdatePaneToggle, this, WxId(command.id));
    else if (command.handler == "TabGroup")
      Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateTabGroup, this, WxId(command.id));
  }
  BindToolbarToggles();
  // User tools and ports take a whole range of ids with one handler each, which works out the
  // index as the event's id minus the first id of the range.
  Bind(wxEVT_MENU, &CMainFrame::OnUserTool, this, WxId(ID_USER_TOOL_FIRST),
       WxId(ID_USER_TOOL_LAST));
  Bind(wxEVT_MENU, &CMainFrame::OnSerialPortItem, this, WxId(ID_SERIAL_PORT_FIRST),
       WxId(ID_SERIAL_PORT_LAST));
  Bind(wxEVT_CHOICE, &CMainFrame::OnPortComboSelected, this, WxId(ID_SERIAL_PORT));
  Bind(
      wxEVT_UPDATE_UI,
      [this](wxUpdateUIEvent& event) { event.Check(GetStatusBar() && GetStatusBar()->IsShown()); },
      ID_VIEW_STATUS_BAR);
  Bind(wxEVT_MENU_OPEN, &CMainFrame::OnMenuOpen, this);
  // Two handlers share the idle event. wxWidgets stops at the first one that does not call Skip,
  // so each has to skip the event for the other to run.
  Bind(wxEVT_IDLE, &CMainFrame::OnIdleUpdateLockKeys, this);
  Bind(wxEVT_IDLE, &CMainFrame::OnIdleUpdateCaption, this);
  GetClientWindow()->Bind(wxEVT_AUINOTEBOOK_TAB_RIGHT_DOWN, &CMainFrame::OnTabRightDown, this);
  // A tab dropped beside the tab rows asks with menu 168 instead of
  // splitting by itself.
  GetClientWindow()->SetWindowStyleFlag(GetClientWindow()->GetWindowStyleFlag() &
                                        ~wxAUI_NB_TAB_SPLIT);
  GetClientWindow()->Bind(wxEVT_AUINOTEBOOK_END_DRAG, &CMainFrame::OnTabEndDrag, this);
  GetClientWindow()->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, &CMainFrame::OnTabActivated, this);
  Bind(wxEVT_ACTIVATE, &CMainFrame::OnFirstActivate, this);
  Bind(wxEVT_MOVE, &CMainFrame::OnMoved, this);
  Bind(wxEVT_SIZE, &CMainFrame::OnSized, this);
  Bind(wxEVT_TIMER, &CMainFrame::OnPortTimer, this);
}

// --- IMainFrame ---------------------------------------------------------------

wxDocument* CMainFrame::OpenDocument(const std::string& path) {
  return wxGetApp().OpenDocumentFile(path);
}

bool CMainFrame::OpenSourceAt(const std::string& path, int line, int column) {
  wxDocument* document = OpenDocument(path);
  if (!document) return false;
  auto* view = wxDynamicCast(document->GetFirstView(), CSourceEditorView);
  if (!view) return false;
  wxStyledTextCtrl* ctrl = view->GetCtrl();
  int position = ctrl->PositionFromLine(line - 1);
  if (column > 1) position = ctrl->PositionRelative(position, column - 1);
  ctrl->GotoPos(position);
  FocusAfterEvent(ctrl);
  return true;
}

// Focus usually sits in a child of a pane, so the walk goes up through the parents until it meets
// a pane. It gives up at the frame, or at the top of another window's chain, and returns null.
wxWindow* CMainFrame::FocusedPane() const {
  for (wxWindow* window = wxWindow::FindFocus(); window; window = window->GetParent()) {
    if (window == m_wndOutput || window == m_wndTerminal || window == m_wndProjectExplorer)
      return window;
    if (window == this) break;
  }
  return nullptr;
}

bool CMainFrame::IsFocusInPane(const wxWindow* pane) const { return pane && FocusedPane() == pane; }

// Collects afresh everything the enabling rules ask about. It runs for each update event of a
// rule-governed command, so anything added here should be cheap. Without a project or document,
// the related fields keep their defaults.
EnablingState CMainFrame::GetEnablingState() const {
  EnablingState state;
  state.projectOpen = m_pProject != nullptr;
  if (m_pProject) {
    state.buildRunning = m_pProject->IsRunning(kToolBuild);
    state.syntaxCheckRunning = m_pProject->IsRunning(kToolSyntaxCheck);
    state.downloadRunning = m_pProject->IsRunning(kToolDownload);
    state.tagsFileExists = m_pProject->HasTagsFile();
  }
  wxDocManager* manager = GetDocumentManager();
  state.openDocumentCount = static_cast<int>(manager->GetDocuments().GetCount());
  if (wxDocument* document = manager->GetCurrentDocument()) {
    state.activeDocument = true;
    state.activeDocumentModified = document->IsModified();
    state.activeDocumentInProject =
        m_pProject && m_pProject->ContainsFile(PathFromWx(document->GetFilename()));
  }
  state.focusInExplorer = IsFocusInPane(m_wndProjectExplorer);
  state.portCount = m_portList.GetSerialPortCount();
  state.terminalConnected = m_wndTerminal && m_wndTerminal->IsConnected();
  return state;
}

// Returns true only if the list of entries changed, so the timer can leave the port box untouched
// on most ticks.
bool CMainFrame::RefreshPorts() {
  std::vector<std::string> before = m_portList.Entries();
  m_portList.RefreshSerialPorts(EnumSerialPortsBySysfs("/sys"));
  return before != m_portList.Entries();
}

void CMainFrame::UpdatePortCombo() {
  // The box exists only once some toolbar has asked for it through MakeToolControl.
  if (!m_pPortCombo) return;
  FillPortChoice(*m_pPortCombo, m_portList);
  int index = m_portList.FindSelectedPortIndex();
  // A negative index means the selected port is not in the list, and no entry is chosen.
  if (index >= 0) m_pPortCombo->SetSelection(index);
  m_pPortCombo->Enable(m_portList.GetSerialPortCount() > 0);
}

// The editor reports its caret while it paints; setting a status field
// redraws the bar at once, which must not happen inside another window's
// paint. The texts are kept and shown once the current event is over.
void CMainFrame::SetLineColumnText(const wxString& text) { SetStatusTextLater(text, 1); }

void CMainFrame::SetOvertypeText(const wxString& text) { SetStatusTextLater(text, 2); }

// Keeps the latest text for each field and queues one call however many texts arrive. If the caret
// is reported three times during one event, the first two texts are overwritten and the bar is
// updated once with the third.
void CMainFrame::SetStatusTextLater(const wxString& text, int field) {
  m_pendingStatusTexts[field] = text;
  if (m_bStatusTextsPending) return;
  m_bStatusTextsPending = true;
  CallAfter(&CMainFrame::ShowPendingStatusTexts);
}

void CMainFrame::ShowPendingStatusTexts() {
  // The mark is cleared and the texts are moved out before the bar is touched. A text that arrives
  // during the redraw then queues a new call instead of changing the map being walked. The clear
  // after the move is needed because a moved-from map has no guaranteed content.
  m_bStatusTextsPending = false;
  std::map<int, wxString> texts = std::move(m_pendingStatusTexts);
  m_pendingStatusTexts.clear();
  wxStatusBar* bar = GetStatusBar();
  for (const auto& [field, text] : texts)
    if (bar && bar->GetStatusText(field) != text) bar->SetStatusText(text, field);
}

void CMainFrame::ShowPane(wxWindow* pane, bool show) {
  wxAuiPaneInfo& info = m_mgr.GetPane(pane);
  // The layout manager answers for a window it does not know with an invalid entry, which must not
  // be changed.
  if (!info.IsOk()) return;
  // Focus leaves the pane before it is hidden, or the keyboard would stay with a window that
  // cannot be seen. When showing, focus is set after Update, once the pane is visible.
  if (!show) SetFocus();
  info.Show(show);
  m_mgr.Update();
  if (show) pane->SetFocus();
}

namespace {

// The commands that act on the text of the window with the keyboard focus.
bool IsTextEditCommand(int id) {
  switch (id) {
    case ID_EDIT_UNDO:
    case ID_EDIT_REDO:
    case ID_EDIT_CUT:
    case ID_EDIT_COPY:
    case ID_EDIT_PASTE:
    case ID_EDIT_CLEAR:
    case ID_EDIT_SELECT_ALL: return true;
    default: return false;
  }
}

// A command that the focused window cannot do is disabled there and does nothing.
bool DisableOrIgnore(wxEvent& event) {
  if (event.GetEventType() == wxEVT_UPDATE_UI) static_cast<wxUpdateUIEvent&>(event).Enable(false);
  return true;
}

}  // namespace

// Commands and their updates go to the pane or the find box with the
// keyboard focus first, so Copy, Paste, Clear, Select All or Remove File act
// there. The tabbed frame hands commands to the active document window before
// its own handlers run, so this has to come before that.
bool CMainFrame::ProcessEvent(wxEvent& event) {
  // Set while a pane is handling an event. If that event comes back to the frame, it goes straight
  // to the base class; otherwise it would be sent to the same pane again without end.
  static thread_local bool forwarding = false;
  if (forwarding || (event.GetEventType() != wxEVT_MENU && event.GetEventType() != wxEVT_UPDATE_UI))
    return CMainFrameBase::ProcessEvent(event);
  if (RouteEditToFindCombo(event)) return true;
  if (wxWindow* pane = FocusedPane()) {
    forwarding = true;
    // ProcessEventLocally tries the pane's own handlers without passing the event up to its
    // parents, so the result says whether the pane itself handled it.
    bool handled = pane->GetEventHandler()->ProcessEventLocally(event);
    forwarding = false;
    // With the focus in the Output pane, Copy ends here if the pane handles it. If it does not,
    // Copy is swallowed below, while a build command goes on to the base class.
    if (handled) return true;
    // What the pane does not do with its text is not done to a document it cannot see.
    if (IsTextEditCommand(event.GetId())) return DisableOrIgnore(event);
  }
  return CMainFrameBase::ProcessEvent(event);
}

// The combo box holds the focus in an inner text control, so comparing the focused window alone
// would miss it; its parents are checked too.
bool CMainFrame::IsFocusInFindCombo() const {
  for (wxWindow* window = wxWindow::FindFocus(); window; window = window->GetParent())
    if (window == m_pFindCombo) return true;
  return false;
}

// The editing commands of a text act on the find box's text while it has the focus.
bool CMainFrame::RouteEditToFindCombo(wxEvent& event) {
  if (!m_pFindCombo || !IsFocusInFindCombo()) return false;
  const int id = event.GetId();
  if (event.GetEventType() == wxEVT_UPDATE_UI) {
    auto& update = static_cast<wxUpdateUIEvent&>(event);
    long from = 0, to = 0;
    m_pFindCombo->GetSelection(&from, &to);
    switch (id) {
      case ID_EDIT_COPY:
      case ID_EDIT_CUT:
      // Copy, Cut and Clear need a selection; equal ends mean that only a caret is there.
      case ID_EDIT_CLEAR: update.Enable(from != to); return true;
      case ID_EDIT_PASTE: update.Enable(m_pFindCombo->CanPaste()); return true;
      case ID_EDIT_SELECT_ALL: update.Enable(true); return true;
      default: return IsTextEditCommand(id) && DisableOrIgnore(event);
    }
  }
  if (!IsTextEditCommand(id)) return false;
  switch (id) {
    case ID_EDIT_COPY: m_pFindCombo->Copy(); return true;
    case ID_EDIT_CUT: m_pFindCombo->Cut(); return true;
    case ID_EDIT_PASTE: m_pFindCombo->Paste(); return true;
    case ID_EDIT_CLEAR: {
      long from = 0, to = 0;
      m_pFindCombo->GetSelection(&from, &to);
      m_pFindCombo->Remove(from, to);
      return true;
    }
    case ID_EDIT_SELECT_ALL: m_pFindCombo->SelectAll(); return true;
    default: return DisableOrIgnore(event);
  }
}

void CMainFrame::OnIdleUpdateLockKeys(wxIdleEvent& event) {
  // Lets the other idle handlers, the caption update among them, see the event.
  event.Skip();
  wxStatusBar* bar = GetStatusBar();
  if (!bar) return;
  const struct {
    int field;
    wxKeyCode key;
    const char* text;
  } locks[] = {{3, WXK_CAPITAL, "CAP"}, {4, WXK_NUMLOCK, "NUM"}, {5, WXK_SCROLL, "SCRL"}};
  for (const auto& lock : locks) {
    wxString text = wxGetKeyState(lock.key) ? lock.text : "";
    // Idle events are frequent, so a field is written only when its key has changed state.
    if (bar->GetStatusText(lock.field) != text) bar->SetStatusText(text, lock.field);
  }
}

// Enter in the find combo searches the active editor for its text.
void CMainFrame::OnFindComboEnter(wxCommandEvent&) {
  if (auto* view = wxDynamicCast(GetDocumentManager()->GetCurrentView(), CSourceEditorView))
    view->FindFromBox(*m_pFindCombo);
}

// --- project ------------------------------------------------------------------

CMainFrame::ProjectAnswer CMainFrame::AskToSaveProject(const wxString& question) {
  if (!m_pProject || !m_pProject->IsModified()) return ProjectAnswer::kGoOn;
  int answer = wxGetApp().MessageBox(question, wxYES_NO | wxCANCEL | wxICON_QUESTION, this);
  if (answer == wxCANCEL) return ProjectAnswer::kCancelled;
  if (answer == wxYES && !SaveProject()) return ProjectAnswer::kNotSaved;
  return ProjectAnswer::kGoOn;
}

// Takes ownership of the new project, or of none when given null. The assignment deletes the old
// project, so the explorer's pointer to it has to be cleared first. Callers must already have
// asked about unsaved changes.
void CMainFrame::ReplaceProject(std::unique_ptr<CPelmoraProject> project) {
  m_wndProjectExplorer->SetProject(nullptr);
  m_pProject = std::move(project);
  if (m_pProject) m_wndProjectExplorer->SetProject(m_pProject.get());
}

ProjectOpening CMainFrame::OpenProject(const std::string& path) {
  // The same file by any path (a link, another spelling) is the open project.
  const std::string openPath = m_pProject ? m_pProject->PathName() : std::string();
  if (!openPath.empty() && (openPath == path || pelmora::IsSameFile(openPath, path)))
    return ProjectOpening::kOpened;
  if (AskToSaveProject("Save old project?") != ProjectAnswer::kGoOn)
    return ProjectOpening::kStopped;
  if (path.empty()) return ProjectOpening::kNotLoaded;
  // The new project is loaded on the side. If loading fails, it is thrown away and the old project
  // stays open and in the explorer.
  auto project = std::make_unique<CPelmoraProject>(TheProjectHost());
  bool loaded = project->Load(path);
  // Why it did not open, or what it was opened without; at start-up (the
  // command line's project) once the window is up.
  const wxString message = PathToWx(project->Message());
  if (!message.empty() && IsShown())
    wxGetApp().MessageBox(message, wxOK | (loaded ? wxICON_WARNING : wxICON_ERROR), this);
  else if (!message.empty())
    wxGetApp().TellOverFrame(*this, message);
  if (!loaded) return ProjectOpening::kNotLoaded;
  ReplaceProject(std::move(project));
  return ProjectOpening::kOpened;
}

void CMainFrame::NewProject() {
  if (AskToSaveProject("Save old project?") != ProjectAnswer::kGoOn) return;
  ReplaceProject(std::make_unique<CPelmoraProject>(TheProjectHost()));
}

// Returns false when the project stays open. A save that did not happen keeps it open in either
// mode; Cancel keeps it only with kKeepProject. With kDropChanges, Cancel closes the project and
// loses its changes.
bool CMainFrame::CloseProject(OnCancel onCancel) {
  ProjectAnswer answer = AskToSaveProject("Save current project?");
  if (answer == ProjectAnswer::kNotSaved ||
      (answer == ProjectAnswer::kCancelled && onCancel == OnCancel::kKeepProject))
    return false;
  ReplaceProject(nullptr);
  return true;
}

void CMainFrame::OnProjectNew(wxCommandEvent&) { NewProject(); }

void CMainFrame::OnProjectOpen(wxCommandEvent&) {
  std::vector<std::string> paths = wxGetApp().DoPromptFileNames(
      "Open", wxFD_OPEN | wxFD_FILE_MUST_EXIST, {wxGetApp().m_pProjectTemplate});
  if (!paths.empty()) OpenProject(paths.front());
}

void CMainFrame::OnProjectClose(wxCommandEvent&) { CloseProject(); }

void CMainFrame::OnProjectSave(wxCommandEvent&) { SaveProject(); }

void CMainFrame::OnProjectSaveAs(wxCommandEvent&) { SaveProjectAs(); }

std::string CMainFrame::ProjectFolderToBrowse() const {
  // An empty result means there is no folder to start from: no project is open, or it has not been
  // given a file yet.
  return m_pProject && !m_pProject->PathName().empty() ? m_pProject->Folder() : std::string();
}

bool CMainFrame::SaveProject() {
  if (!m_pProject) return false;
  if (m_pProject->PathName().empty()) return SaveProjectAs();
  return SaveProjectTo(m_pProject->PathName());
}

bool CMainFrame::SaveProjectAs() {
  if (!m_pProject) return false;
  std::string path;
  // The hook stands in for the dialog when set. An empty list from it counts as Cancel, just like
  // a dismissed dialog.
  if (wxGetApp().m_fileDialogHook) {
    std::vector<std::string> paths = wxGetApp().m_fileDialogHook("Save As", wxFD_SAVE);
    if (!paths.empty()) path = paths.front();
  } else {
    wxFileDialog dialog(this, "Save As", wxEmptyString, wxEmptyString,
                        "Project Files (*.kprj)|*.kprj", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() == wxID_OK) path = PathFromWx(dialog.GetPath());
  }
  if (path.empty()) return false;
  // A name without an extension gets the project one: "blink" becomes "blink.kprj", while
  // "blink.txt" stays as typed.
  if (GetFileExtension(path).empty()) path += ".kprj";
  if (!SaveProjectTo(path)) return false;
  // Handed over again because the project now has another path, which the explorer has not seen
  // yet.
  m_wndProjectExplorer->SetProject(m_pProject.get());
  return true;
}

bool CMainFrame::SaveProjectTo(const std::string& path) {
  const std::vector<std::string>& skipped = m_pProject->SkippedEntries();
  // Asked only when the target is the file the project came from, compared as a file and not by
  // spelling. Saving elsewhere leaves the original with all its entries, so nothing would be lost.
  if (!skipped.empty() && pelmora::IsSameFile(path, m_pProject->PathName())) {
    wxString question = wxString::Format(
        "The project file\n%s\nholds %zu entries that were not opened with the project. Saving "
        "replaces it without them.\n\nSave it all the same?",
        PathToWx(path), skipped.size());
    if (wxGetApp().MessageBox(question, wxYES_NO | wxICON_WARNING, this) != wxYES) return false;
  }
  if (m_pProject->Save(path)) return true;
  wxGetApp().MessageBox(PathToWx(m_pProject->Message()), wxOK | wxICON_ERROR, this);
  return false;
}

void CMainFrame::OnProjectAddFile(wxCommandEvent&) {
  if (!m_pProject) return;
  CObrentaApp& app = wxGetApp();
  std::vector<std::string> paths =
      app.DoPromptFileNames("Open", wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST,
                            {app.m_pAllFilesTemplate, app.m_pSourceHeaderTemplate,
                             app.m_pSourceTemplate, app.m_pHeaderTemplate, app.m_pResourceTemplate},
                            ProjectFolderToBrowse());
  // Files the project file cannot hold are refused, and told in one box.
  std::string refused;
  // Files already in the project are passed over without a word. AddFile returns an empty string
  // on success and otherwise the reason for refusing, so two refusals are gathered as two lines.
  for (const std::string& path : paths)
    if (m_pProject && !m_pProject->ContainsFile(path))
      if (std::string why = m_pProject->AddFile(path); !why.empty()) refused += why + "\n";
  if (refused.empty()) return;
  // Drops the line break after the last reason. The string is not empty here, as pop_back
  // requires.
  refused.pop_back();
  app.MessageBox(PathToWx(refused), wxOK | wxICON_WARNING, this);
}

// Reached when the focus is outside the Project Explorer (the pane takes the
// command itself otherwise): the active document leaves the project.
void CMainFrame::OnProjectRemoveFile(wxCommandEvent&) {
  if (auto* document = wxDynamicCast(GetDocumentManager()->GetCurrentDocument(), CSourceEditorDoc))
    document->OnRemoveFromProject();
}

// --- build, download, simulator -----------------------------------------------

void CMainFrame::OnBuildAll(wxCommandEvent&) {
  if (!m_pProject) return;
  // Only modified documents that have a path and belong to the project are saved; unnamed ones and
  // those from elsewhere do not affect the build. The tests run left to right, so the save happens
  // only after all of them hold. OnSaveDocument writes straight to the known path, where Save
  // could ask for a name.
  for (wxDocument* document : AllDocuments(GetDocumentManager())) {
    std::string path = PathFromWx(document->GetFilename());
    // A document that could not be saved stops the build: it would build
    // what is on disk, not what is shown.
    if (document->IsModified() && !path.empty() && m_pProject->ContainsFile(path) &&
        !document->OnSaveDocument(document->GetFilename()))
      return;
  }
  m_pProject->Build();
}

void CMainFrame::OnDownload(wxCommandEvent&) {
  if (!m_pProject) return;
  // Must be read before Disconnect, after which the answer would be false. The terminal gives up
  // its connection before the download starts, and OnToolFinished brings it back.
  m_bReconnectTerminal = m_wndTerminal->IsConnected();
  if (m_bReconnectTerminal) m_wndTerminal->Disconnect();
  m_pProject->Download(m_portList.GetSelectedSerialPort());
}

void CMainFrame::OnGo(wxCommandEvent&) {
  if (m_pProject) m_pProject->Simulate();
}

void CMainFrame::OnToolFinished(int exitCode, int kind) {
  // The prefix is needed because the method of the same name hides the free function. The exit
  // code is passed on to it and not looked at here, so the terminal is reconnected whatever the
  // code, as long as the report was accepted.
  bool accepted = obrenta::OnToolFinished(m_pProject.get(), TheProjectHost(), kind, exitCode);
  if (accepted && kind == kToolDownload && m_bReconnectTerminal) m_wndTerminal->Connect();
}

// --- serial ports -------------------------------------------------------------

void CMainFrame::OnSerialPortItem(wxCommandEvent& event) {
  // The menu items are numbered in list order, so the third port has the first id plus 2 and gives
  // index 2. The choice is written to disk at once, and the toolbar box is then brought into line
  // with the menu.
  m_portList.SelectSerialPortByIndex(event.GetId() - WxId(ID_SERIAL_PORT_FIRST), GetSettings());
  WriteSettings();
  UpdatePortCombo();
}

void CMainFrame::OnPortComboSelected(wxCommandEvent&) {
  m_portList.SelectSerialPortByIndex(m_pPortCombo->GetSelection(), GetSettings());
  WriteSettings();
  UpdatePortCombo();
}

void CMainFrame::OnMenuOpen(wxMenuEvent& event) {
  // The port items are filled in when a menu opens, so they match the latest scan. Opening the
  // Build menu counts as well, since the port submenu's entry there is greyed out when there are
  // no ports.
  if (event.GetMenu() == m_pBuildMenu || event.GetMenu() == m_pPortMenu) {
    FillPortMenu(*m_pPortMenu, m_portList);
    m_pBuildMenu->Enable(WxId(ID_SERIAL_PORT), m_portList.GetSerialPortCount() > 0);
  }
  event.Skip();
}

// Ports come and go with USB adapters; the list follows them.
void CMainFrame::OnPortTimer(wxTimerEvent&) {
  if (RefreshPorts()) UpdatePortCombo();
}

// --- documents and windows ----------------------------------------------------

void CMainFrame::OnFileSaveAll(wxCommandEvent& event) {
  // A document without a file asks for a name through Save. One that is not saved does not stop
  // the others, and the project is saved after them, whether modified or not.
  for (wxDocument* document : AllDocuments(GetDocumentManager()))
    if (document->IsModified()) document->Save();
  if (m_pProject) OnProjectSave(event);
}

void CMainFrame::OnFileClose(wxCommandEvent&) {
  if (wxDocument* document = GetDocumentManager()->GetCurrentDocument())
    GetDocumentManager()->CloseDocument(document);
}

bool CMainFrame::SaveAllModified(bool canCancel) {
  return SaveOrDropEach(AllDocuments(GetDocumentManager()), canCancel);
}

// Throws away unsaved changes without asking, so SaveAllModified must have run first. Clearing the
// modified mark keeps each document from asking again as it closes.
void CMainFrame::CloseAllDocuments() {
  for (wxDocument* document : AllDocuments(GetDocumentManager())) {
    document->Modify(false);
    GetDocumentManager()->CloseDocument(document, true);
  }
}

// Closes every document at once, after the question whether to save each
// modified one; Cancel keeps them all open.
void CMainFrame::OnWindowCloseAll(wxCommandEvent&) {
  if (SaveAllModified(true)) CloseAllDocuments();
}

void CMainFrame::OnHelp(wxCommandEvent&) {
  if (!ShowHelpContents(this))
    wxGetApp().MessageBox("Cannot open the help file " + HelpBookPath(), wxOK | wxICON_EXCLAMATION,
                          this);
}

void CMainFrame::OnHelpWelcome(wxCommandEvent&) {
  CWelcomeDlg dialog(this);
  if (dialog.ShowModal() == wxID_OK) OpenExampleProject(dialog.m_strProjectPath);
}

bool CMainFrame::OpenExampleProject(const std::string& path) {
  // Gives either an error text or the path of the project to open, so the error has to be checked
  // before the path is used.
  ExampleToOpen example = ResolveExampleProject(path, UserExamplesFolder());
  if (!example.error.empty()) {
    wxGetApp().MessageBox(wxString::FromUTF8(example.error), wxOK | wxICON_EXCLAMATION, this);
    return false;
  }
  return OpenProject(example.projectPath) == ProjectOpening::kOpened;
}

// Serves both the toggle command and its check mark, so a new pane has to be added in one place.
// The case labels require WxId to stay usable in constant expressions.
wxWindow* CMainFrame::PaneOfCommand(int id) const {
  switch (id) {
    case WxId(ID_VIEW_PROJECT_EXPLORER): return m_wndProjectExplorer;
    case WxId(ID_VIEW_OUTPUT): return m_wndOutput;
    case WxId(ID_VIEW_TERMINAL): return m_wndTerminal;
    default: return nullptr;
  }
}

void CMainFrame::OnTogglePane(wxCommandEvent& event) {
  if (wxWindow* pane = PaneOfCommand(event.GetId())) ShowPane(pane, !m_mgr.GetPane(pane).IsShown());
}

void CMainFrame::OnUpdatePaneToggle(wxUpdateUIEvent& event) {
  if (wxWindow* pane = PaneOfCommand(event.GetId())) event.Check(m_mgr.GetPane(pane).IsShown());
  event.Enable(true);
}

void CMainFrame::OnUpdateByRules(wxUpdateUIEvent& event) {
  // No value means the rules say nothing about this command, and its state is then left as it is.
  if (std::optional<bool> enabled =
          IsCommandEnabled(CommandOfWxId(event.GetId()), GetEnablingState()))
    event.Enable(*enabled);
}

void CMainFrame::OnViewFullScreen(wxCommandEvent&) { m_fullScreen.Toggle(*this); }

void CMainFrame::OnViewStatusBar(wxCommandEvent&) {
  if (wxStatusBar* bar = GetStatusBar()) {
    bar->Show(!bar->IsShown());
    // Showing or hiding the bar does not lay out the frame by itself; the size event makes the
    // rest of the window take up or give back the space.
    SendSizeEvent();
  }
}

// Bound for commands that have an entry but no action: the event counts as handled and goes no
// further.
void CMainFrame::OnNothing(wxCommandEvent&) {}

void CMainFrame::OnHelpKeyboardMap(wxCommandEvent&) {
  CKeyboardMapDlg dialog(this, KeyboardMapRows(m_accelerators, GetMenuBar()));
  dialog.ShowModal();
}

void CMainFrame::OnExit(wxCommandEvent&) { Close(); }

// --- user tools ---------------------------------------------------------------

void CMainFrame::SetUserTools(std::vector<UserTool> tools) {
  // The list is cut to the limit before it is saved, so the stored tools and those on the menu are
  // the same.
  if (tools.size() > static_cast<size_t>(kMaxUserTools)) tools.resize(kMaxUserTools);
  m_userTools = std::move(tools);
  SaveUserTools(GetSettings(), m_userTools);
  WriteSettings();
  ShowUserTools();
}

void CMainFrame::ShowUserTools() {
  if (m_pToolsMenu) FillUserToolsMenu(*m_pToolsMenu, m_userTools);
  // Buttons of user tools show the tools' names.
  if (!m_toolbars.empty()) RebuildToolBars();
}

std::string CMainFrame::ActiveDocumentPath() const {
  wxDocument* document = GetDocumentManager()->GetCurrentDocument();
  return document ? PathFromWx(document->GetFilename()) : std::string();
}

void CMainFrame::OnUserTool(wxCommandEvent& event) {
  size_t index = static_cast<size_t>(event.GetId() - WxId(ID_USER_TOOL_FIRST));
  // The bound id range is fixed, while the list may be shorter, so an id past the last tool is
  // ignored.
  if (index >= m_userTools.size()) return;
  std::string error = RunUserTool(m_userTools[index], ActiveDocumentPath(), TheProjectHost());
  if (!error.empty()) TheProjectHost().ShowError(error);
}

// --- workspace ----------------------------------------------------------------

void CMainFrame::SaveMDIState() {
  std::vector<WorkspaceDocument> documents;
  for (wxDocument* document : AllDocuments(GetDocumentManager()))
    documents.push_back(WorkspaceDocumentOf(*document));
  SaveOpenDocuments(GetSettings(), documents);
  wxGetApp().Settings().Config().Write(ConfigPath(kWorkspace, "Layout"), m_mgr.SavePerspective());
  SaveTabGroupState();
  WriteSettings();
}

void CMainFrame::LoadMDIState() {
  // Files that have vanished since the last session are skipped without a message. The tab groups
  // come last, when the documents are open again.
  for (const std::string& path : LoadOpenDocuments(GetSettings()))
    if (wxFileName::FileExists(PathToWx(path))) OpenDocument(path);
  LoadTabGroupState();
}

bool CMainFrame::AskToStopRuns(wxCloseEvent& event) {
  std::string question = StopRunsQuestion(CToolRun::RunningKinds());
  // Nothing is asked if no run calls for a question, or if the close cannot be refused, in which
  // case the answer would make no difference.
  if (question.empty() || !event.CanVeto()) return true;
  if (wxGetApp().MessageBox(wxString::FromUTF8(question), wxYES_NO | wxICON_QUESTION, this) ==
      wxYES)
    return true;
  event.Veto();
  return false;
}

void CMainFrame::OnClose(wxCloseEvent& event) {
  // The runs the user started end with the program (at its exit), after one
  // question; user tools go on alone.
  if (!AskToStopRuns(event)) return;
  // The session is saved before any document closes. It therefore stays recorded even if the user
  // cancels at the next question.
  SavePlacement();
  SaveMDIState();
  // Every modified document may be saved; Cancel keeps the window open.
  if (!SaveAllModified(event.CanVeto()) && event.CanVeto()) {
    event.Veto();
    return;
  }
  CloseAllDocuments();
  // Cancel on the project's question still ends the program; a save that
  // failed keeps it open with the project.
  if (m_pProject && !CloseProject(OnCancel::kDropChanges) && event.CanVeto()) {
    event.Veto();
    return;
  }
  // Matters when the project could not be saved and the close cannot be refused: the project is
  // still open then and is dropped here. Otherwise it is already gone and this does nothing.
  ReplaceProject(nullptr);
  // Destroy deletes a top-level window later, from the event loop, so without this the timer could
  // still fire on a frame that is closing.
  m_portTimer.Stop();
  // The documents are closed; the document types stay with the application
  // (the base handling would delete them with the document manager's Clear).
  Destroy();
}

}  // namespace obrenta
