// The main window: a tabbed document frame with the menu bar, three
// toolbars, the status bar and the docking panes (Project Explorer, Output,
// Terminal). It owns the open project, carries the project and build
// commands and receives the lines and end notices of the tool runs.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/defs.h>
#include <wx/frame.h>
#include <wx/aui/aui.h>
#include <wx/aui/tabmdi.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/docview.h>
#include <wx/accel.h>
#include <wx/timer.h>

#include "ide/app/deferred_focus.h"
#include "ide/app/frame_api.h"
#include "ide/app/full_screen_bar.h"
#include "ide/app/user_images_ui.h"
#include "ide/app/window_list.h"
#include "ide/core/command_table.h"
#include "ide/core/customization.h"
#include "ide/core/frame_layout.h"
#include "ide/core/frame_placement.h"
#include "ide/core/open_documents.h"
#include "ide/core/output_feed.h"
#include "ide/core/project.h"
#include "ide/core/serial_port_list.h"
#include "ide/core/user_tools.h"

namespace obrenta {

// The title of the main window and of the environment's message boxes.
inline constexpr char kAppTitle[] = "Pelmora IDE";

class COutputViewBar;
class CFileViewBar;
class CTerminalBar;

using CMainFrameBase = wxDocParentFrameAny<wxAuiMDIParentFrame>;

// What became of opening a project file.
enum class ProjectOpening {
  kOpened,     // it is (or already was) the open project
  kNotLoaded,  // the file did not load (the user was told why)
  kStopped,    // the open project stays: the user cancelled, or saving it failed
};

class CMainFrame : public CMainFrameBase, public IMainFrame {
 public:
  explicit CMainFrame(wxDocManager* manager);
  ~CMainFrame() override;

  // IMainFrame
  CPelmoraProject* GetProject() override { return m_pProject.get(); }
  ISettings& GetSettings() override;
  wxAuiMDIParentFrame* GetParentFrame() override { return this; }
  wxDocument* OpenDocument(const std::string& path) override;
  bool OpenSourceAt(const std::string& path, int line, int column) override;
  void FocusAfterEvent(wxWindow* target) override { m_deferredFocus.FocusAfterEvent(target); }
  bool IsFocusInPane(const wxWindow* pane) const override;
  EnablingState GetEnablingState() const override;
  CSerialPortList& GetPortList() override { return m_portList; }
  void UpdatePortCombo() override;
  void SetLineColumnText(const wxString& text) override;
  void SetOvertypeText(const wxString& text) override;
  void ShowPane(wxWindow* pane, bool show) override;

  // Opens a project file, after the question whether to save the open one.
  ProjectOpening OpenProject(const std::string& path);
  // Opens an example of the Welcome dialog; one in a folder the user cannot
  // write is opened from the user's own copy (made at the first open).
  bool OpenExampleProject(const std::string& path);
  // A new empty project in place of the open one (which may be saved first).
  void NewProject();
  // What Cancel to "Save current project?" does at a close: keep the project
  // open, or (at the program's end, which goes on) close it unsaved.
  enum class OnCancel { kKeepProject, kDropChanges };
  // Closes the project; false when it stays open: the user cancelled (when
  // that keeps it) or the project could not be saved.
  bool CloseProject(OnCancel onCancel = OnCancel::kKeepProject);
  // Project > Save: to the project's file, or through Save As when it has
  // none. False when it was not saved (the user is told why).
  bool SaveProject();
  bool SaveProjectAs();

  // A tool run's end notice, on the user-interface thread.
  void OnToolFinished(int exitCode, int kind);

  COutputViewBar& Output() { return *m_wndOutput; }
  CFileViewBar& ProjectExplorer() { return *m_wndProjectExplorer; }
  CTerminalBar& Terminal() { return *m_wndTerminal; }
  wxAuiManager& AuiManager() { return m_mgr; }
  bool IsPaneShown(wxWindow* pane) { return m_mgr.GetPane(pane).IsShown(); }
  // Reopens the documents that were open at the end of the last run.
  void LoadMDIState();
  void SaveMDIState();
  // Closes every document; what was not saved is dropped.
  void CloseAllDocuments();
  // Refreshes the port list from the system; true when it changed.
  bool RefreshPorts();
  wxChoice* PortCombo() { return m_pPortCombo; }
  wxComboBox* FindCombo() { return m_pFindCombo; }
  // The user tools of the Tools menu; setting them keeps them in the settings.
  const std::vector<UserTool>& UserTools() const { return m_userTools; }
  void SetUserTools(std::vector<UserTool> tools);
  // The path of the active document, empty when none is active or it is untitled.
  std::string ActiveDocumentPath() const;
  // Files dropped on the window open as documents, a ".kprj" as the project.
  void AcceptDroppedFiles();
  bool DropFiles(const std::vector<std::string>& paths);
  // The window placement of the workspace; restoring keeps it on a screen.
  // It is saved only from a window that was really placed.
  void RestorePlacement();
  void SavePlacement();
  // The tab groups of the document area, kept in the workspace.
  void SaveTabGroupState();
  void LoadTabGroupState();
  // Tab context menu 169, or 168 while a tab is being dropped.
  wxMenu* CreateTabContextMenu(bool dropping);
  // The user's button images, read when the frame was made.
  const CUserImageSet& UserImages() const { return m_UserImages; }
  // The toolbars as customised; applying a customisation keeps it in the
  // workspace and builds the toolbars and keys again.
  const Customization& GetCustomization() const { return m_customization; }
  void ApplyCustomization(const Customization& customization);
  wxAuiToolBar* ToolbarWindow(int id) const;
  void ShowToolbar(int id, bool show);
  bool IsToolbarShown(int id);
  // The right-click menu of bars and panes: toolbars, panes, "Customize...".
  wxMenu* CreateBarsMenu() const;
  wxMenu* ToolbarsMenu() { return m_pToolbarsMenu; }
  // A command dropped on a toolbar while the Customize dialog is open.
  bool DropCommandOnToolbar(int toolbar, int command, size_t position);
  // Tests drive the Customize dialog through this in place of ShowModal.
  std::function<void(class CCustomizeDlg&)> m_customizeHook;
  // Whether the frame has a handler of that key of the command table.
  static bool HasHandler(const std::string& key) { return Handlers().count(key) > 0; }
  // The caption: the program's title and the active document's name.
  wxString CaptionText() const;
  // The keys of the accelerator table and the command each one runs.
  const std::vector<wxAcceleratorEntry>& Accelerators() const { return m_accelerators; }

  // Commands and their updates go first to the pane or the find box that
  // holds the keyboard focus, then to the active document.
  bool ProcessEvent(wxEvent& event) override;

 private:
  // Writes the settings changed since the last write (the end of a burst).
  void WriteSettings();
  void CreateMenuBar();
  void CreateToolBars();
  void CreateStatusBar6();
  void CreateDockingWindows();
  void SetAccelerators();
  void BindCommands();
  using CommandHandler = void (CMainFrame::*)(wxCommandEvent&);
  // The frame's command handlers by the keys of the command table.
  static const std::map<std::string, CommandHandler>& Handlers();
  wxControl* MakeToolControl(wxAuiToolBar& bar, int command);
  void BuildToolBars();
  void RebuildToolBars();
  // The saved pane layout may not know a toolbar's state: the customisation decides.
  void ShowToolbarsAsCustomized();
  void ShowUserTools();
  void FillCustomMenuItems();
  std::string UserToolLabel(int command) const;
  void BindToolbarToggles();
  void AppendToolbarItems(wxMenu& menu) const;
  void FillToolbarsMenu();
  void ShowBarsMenu();
  // The toolbar of a menu item's wx id.
  int ToolbarOfWxId(int wxId) const;
  void OnToggleToolbar(wxCommandEvent& event);
  void OnUpdateToolbarToggle(wxUpdateUIEvent& event);
  void OnViewCustomize(wxCommandEvent& event);
  void ReplaceProject(std::unique_ptr<CPelmoraProject> project);
  enum class ProjectAnswer { kGoOn, kCancelled, kNotSaved };
  // Asks "Save old project?" and the like about a modified project; Yes
  // saves it as Project > Save does.
  ProjectAnswer AskToSaveProject(const wxString& question);
  // Saves the project as the file at path, after a question when that drops
  // entries its load left out; false (the user told why) when it was not saved.
  bool SaveProjectTo(const std::string& path);
  // The folder a file dialog of the project opens in: the project's, once it
  // has a file (empty: the dialog's own choice).
  std::string ProjectFolderToBrowse() const;
  wxWindow* FocusedPane() const;
  void MoveToPlace(const Rect& r);
  void DoSetSize(int x, int y, int width, int height, int sizeFlags) override;
  // Moves and size changes of the window, fed to the placement.
  void OnMoved(wxMoveEvent& event);
  void OnSized(wxSizeEvent& event);
  bool IsInNormalState() const;
  bool IsNormalChange();

  // Asks whether the build, syntax check or download that runs may be
  // stopped; false (the close vetoed) when the user says No.
  bool AskToStopRuns(wxCloseEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnProjectNew(wxCommandEvent& event);
  void OnProjectOpen(wxCommandEvent& event);
  void OnProjectClose(wxCommandEvent& event);
  void OnProjectSave(wxCommandEvent& event);
  void OnProjectSaveAs(wxCommandEvent& event);
  void OnProjectAddFile(wxCommandEvent& event);
  void OnProjectRemoveFile(wxCommandEvent& event);
  void OnBuildAll(wxCommandEvent& event);
  void OnDownload(wxCommandEvent& event);
  void OnGo(wxCommandEvent& event);
  void OnSerialPortItem(wxCommandEvent& event);
  void OnPortComboSelected(wxCommandEvent& event);
  void OnFileSaveAll(wxCommandEvent& event);
  void OnFileClose(wxCommandEvent& event);
  void OnWindowCloseAll(wxCommandEvent& event);
  // Asks whether to save each modified document (Yes saves it, No drops its
  // changes once every document was asked); false when the user cancelled
  // one or a save failed, which stops the questions when canCancel is set
  // (else every document is asked in turn).
  bool SaveAllModified(bool canCancel);
  void OnHelp(wxCommandEvent& event);
  void OnHelpWelcome(wxCommandEvent& event);
  void OnTogglePane(wxCommandEvent& event);
  void OnViewFullScreen(wxCommandEvent& event);
  void OnViewStatusBar(wxCommandEvent& event);
  void OnNothing(wxCommandEvent& event);
  void OnHelpKeyboardMap(wxCommandEvent& event);
  void OnExit(wxCommandEvent& event);
  void OnUserTool(wxCommandEvent& event);
  void OnNextPane(wxCommandEvent& event);
  void OnPreviousPane(wxCommandEvent& event);
  void OnFilePrintSetup(wxCommandEvent& event);
  void OnWindowManager(wxCommandEvent& event);
  void OnIdleUpdateCaption(wxIdleEvent& event);
  void OnTabGroupCommand(wxCommandEvent& event);
  void OnUpdateTabGroup(wxUpdateUIEvent& event);
  void OnTabRightDown(wxAuiNotebookEvent& event);
  void OnTabEndDrag(wxAuiNotebookEvent& event);
  wxWindow* PageOfPath(const std::string& path);
  // F6 and Shift+F6: the editor and the shown panes, in turn.
  std::vector<wxWindow*> FocusCycle();
  void FocusPaneOrEditor(wxWindow* target);
  // The active document's editor takes the keyboard focus when the frame
  // first becomes active and when a tab is chosen, so keys and F1 act on it.
  // The first activation also ends the settling of the window's placement.
  void FocusActiveEditor();
  void OnFirstActivate(wxActivateEvent& event);
  void OnTabActivated(wxAuiNotebookEvent& event);
  void CycleFocus(int step);
  void OnUpdateByRules(wxUpdateUIEvent& event);
  void OnUpdatePaneToggle(wxUpdateUIEvent& event);
  void OnMenuOpen(wxMenuEvent& event);
  void OnPortTimer(wxTimerEvent& event);
  void OnFindComboEnter(wxCommandEvent& event);
  // The caps, num and scroll lock panes of the status bar.
  void OnIdleUpdateLockKeys(wxIdleEvent& event);
  // Copy, Cut, Paste, Clear and Select All act on the find combo's text
  // while it has the focus.
  bool RouteEditToFindCombo(wxEvent& event);
  bool IsFocusInFindCombo() const;
  wxWindow* PaneOfCommand(int id) const;
  // Status fields set from within painting are shown after the event.
  void SetStatusTextLater(const wxString& text, int field);
  void ShowPendingStatusTexts();

  std::unique_ptr<CPelmoraProject> m_pProject;
  COutputViewBar* m_wndOutput = nullptr;
  CTerminalBar* m_wndTerminal = nullptr;
  CFileViewBar* m_wndProjectExplorer = nullptr;
  wxChoice* m_pPortCombo = nullptr;
  wxComboBox* m_pFindCombo = nullptr;
  wxMenu* m_pPortMenu = nullptr;
  wxMenu* m_pBuildMenu = nullptr;
  wxMenu* m_pRecentFilesMenu = nullptr;
  wxMenu* m_pRecentProjectsMenu = nullptr;
  wxMenu* m_pToolbarsMenu = nullptr;
  wxMenu* m_pToolsMenu = nullptr;
  CWindowList m_windowList;
  bool m_bReconnectTerminal = false;
  std::map<int, wxString> m_pendingStatusTexts;
  bool m_bStatusTextsPending = false;
  std::vector<wxAcceleratorEntry> m_accelerators;
  std::vector<UserTool> m_userTools;
  Customization m_customization;
  CUserImageSet m_UserImages;
  class CCustomizeDlg* m_pCustomizeDlg = nullptr;  // while it is open
  CFullScreenMode m_fullScreen;
  std::vector<wxAuiToolBar*> m_toolbars;       // in the order of m_customization.toolbars
  std::vector<wxMenuItem*> m_customMenuItems;  // what FillCustomMenuItems added
  CSerialPortList m_portList;
  CFramePlacement m_placement;
  bool m_bMovingToPlace = false;  // while the frame puts itself at its place
  wxTimer m_portTimer;
  wxAuiManager m_mgr;
  CDeferredFocus m_deferredFocus{*this};
};

// The main frame while it exists, else none.
CMainFrame* GetMainFrame();

// Receives what the project reports; lines from the reader threads go to the
// Output pane's feed, end notices travel to the user-interface thread as
// queued calls. Both outlive the frame, so a run that ends after the frame
// closed is dropped safely.
IProjectHost& TheProjectHost();
COutputFeed& TheOutputFeed();

// What the workspace knows of a document: its path, and whether it has a file.
WorkspaceDocument WorkspaceDocumentOf(const wxDocument& document);

}  // namespace obrenta
