// The main window: a tabbed document frame with the menu bar, three
// toolbars, the status bar and the docking panes (Project Explorer, Output,
// Terminal). It owns the open project, carries the project and build
// commands and receives the lines and end notices of the tool runs.
#pragma once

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

#include "ide/app/frame_api.h"
#include "ide/core/project.h"
#include "ide/core/serial_port_list.h"

namespace obrenta {

class COutputViewBar;
class CFileViewBar;
class CTerminalBar;

using CMainFrameBase = wxDocParentFrameAny<wxAuiMDIParentFrame>;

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
    bool IsFocusInPane(const wxWindow* pane) const override;
    EnablingState GetEnablingState() const override;
    CSerialPortList& GetPortList() override { return m_portList; }
    void UpdatePortCombo() override;
    void SetLineColumnText(const wxString& text) override;
    void SetOvertypeText(const wxString& text) override;
    void ShowPane(wxWindow* pane, bool show) override;

    // Opens a project file; true when it is (or already was) the open project.
    bool OpenProject(const std::string& path);
    // A new empty project in place of the open one (which may be saved first).
    void NewProject();
    // Closes the project; false when the user cancelled.
    bool CloseProject();

    // A tool run's line and end notice, on the user-interface thread.
    void OnToolLine(const std::string& line, int kind);
    void OnToolFinished(int exitCode, int kind);

    COutputViewBar& Output() { return *m_wndOutput; }
    CFileViewBar& ProjectExplorer() { return *m_wndProjectExplorer; }
    CTerminalBar& Terminal() { return *m_wndTerminal; }
    wxAuiManager& AuiManager() { return m_mgr; }
    bool IsPaneShown(wxWindow* pane) { return m_mgr.GetPane(pane).IsShown(); }
    // Reopens the documents that were open at the end of the last run.
    void LoadMDIState();
    void SaveMDIState();
    // Refreshes the port list from the system; true when it changed.
    bool RefreshPorts();
    wxChoice* PortCombo() { return m_pPortCombo; }
    wxComboBox* FindCombo() { return m_pFindCombo; }
    // The keys of the accelerator table and the command each one runs.
    const std::vector<wxAcceleratorEntry>& Accelerators() const { return m_accelerators; }

    // Commands and their updates go first to the pane or the find box that
    // holds the keyboard focus, then to the active document.
    bool ProcessEvent(wxEvent& event) override;

private:
    void CreateMenuBar();
    void CreateToolBars();
    void CreateStatusBar6();
    void CreateDockingWindows();
    void SetAccelerators();
    void BindCommands();
    void ReplaceProject(std::unique_ptr<CPelmoraProject> project);
    // Asks "Save old project?" and the like; false when the user cancelled.
    bool AskToSaveProject(const wxString& question);
    wxWindow* FocusedPane() const;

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
    void OnHelp(wxCommandEvent& event);
    void OnHelpWelcome(wxCommandEvent& event);
    void OnTogglePane(wxCommandEvent& event);
    void OnViewFullScreen(wxCommandEvent& event);
    void OnViewStatusBar(wxCommandEvent& event);
    void OnNothing(wxCommandEvent& event);
    void OnHelpKeyboardMap(wxCommandEvent& event);
    void OnExit(wxCommandEvent& event);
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
    wxAuiToolBar* m_wndToolBar = nullptr;
    wxAuiToolBar* m_wndBuildBar = nullptr;
    wxAuiToolBar* m_wndEditBar = nullptr;
    wxChoice* m_pPortCombo = nullptr;
    wxComboBox* m_pFindCombo = nullptr;
    wxMenu* m_pPortMenu = nullptr;
    wxMenu* m_pBuildMenu = nullptr;
    wxMenu* m_pRecentFilesMenu = nullptr;
    wxMenu* m_pRecentProjectsMenu = nullptr;
    bool m_bReconnectTerminal = false;
    std::map<int, wxString> m_pendingStatusTexts;
    bool m_bStatusTextsPending = false;
    std::vector<wxAcceleratorEntry> m_accelerators;
    CSerialPortList m_portList;
    wxTimer m_portTimer;
    wxAuiManager m_mgr;
};

// The main frame while it exists, else none.
CMainFrame* GetMainFrame();

// Receives what the project reports; lines and end notices from the reader
// threads travel to the user-interface thread as queued calls. It outlives
// the frame, so a run that ends after the frame closed is dropped safely.
IProjectHost& TheProjectHost();

}  // namespace obrenta
