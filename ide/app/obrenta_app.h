// The application object of Obrenta: document types, the user's settings,
// the start-up sequence with its stage counter, the recent lists, and the
// commands that belong to the application rather than to the main frame.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/docview.h>
#include <wx/filehistory.h>

#include "ide/app/wx_settings.h"
#include "ide/core/startup.h"

namespace obrenta {

class CMainFrame;

// The shell command that the command line asks for.
struct ShellCommand {
  enum Kind { Nothing, FileOpen, Register, Unregister } kind = Nothing;
  std::vector<std::string> files;  // full paths
};
// "-Register" / "/Register" (also "Regserver"), "-Unregister" (also
// "Unregserver"), case ignored; otherwise every argument names a file, a
// relative name taken from the current folder (when one is given).
ShellCommand ParseShellCommand(const std::vector<std::string>& args,
                               const std::string& currentFolder = {});

class CObrentaApp : public wxApp {
 public:
  CObrentaApp();
  ~CObrentaApp() override;

  bool OnInit() override;
  int OnExit() override;

  int StartupStage() const { return m_nStartupStage; }
  // The program's arguments as the system gave them (bytes, before the class
  // library converts them to text and drops what it cannot convert).
  void SetCommandLine(std::vector<std::string> args) { m_commandLine = std::move(args); }
  CWxSettings& Settings() { return *m_pSettings; }
  // Writes the settings that changed; a failure is told in a box (once,
  // until a write succeeds again).
  void SaveSettings();
  // Settings to use in place of the user's (before start-up; tests).
  // The settings to use from now on; the previous ones.
  std::unique_ptr<CWxSettings> UseSettings(std::unique_ptr<CWxSettings> settings) {
    std::swap(m_pSettings, settings);
    return settings;
  }
  wxDocManager* DocManager() { return m_pDocManager; }
  wxFileHistory& RecentFiles() { return *m_pDocManager->GetFileHistory(); }
  wxFileHistory& RecentProjects() { return *m_pRecentProjectList; }

  // Adds a path at the top of the recent-project list.
  void AddToRecentProjectList(const std::string& path);
  // The multi-file open dialog; the filter comes from the templates in
  // their order (all templates when none are given). The chosen paths.
  // The dialog opens in `folder` when one is given.
  std::vector<std::string> DoPromptFileNames(const wxString& title, long style,
                                             const std::vector<wxDocTemplate*>& templates,
                                             const std::string& folder = {});
  // Opens a document, or a ".kprj" as the project (then none results).
  wxDocument* OpenDocumentFile(const std::string& path);
  // A new untitled source document.
  wxDocument* NewSourceDocument();
  // A message box with the program's title; tests answer it through the hook.
  int MessageBox(const wxString& text, long style, wxWindow* parent = nullptr);
  // The same box, centred over the window by the program itself: the
  // system's box opened while the window is still being placed stands
  // wherever the window manager puts it.
  void MessageBoxOver(const wxString& text, long style, wxWindow& window);
  std::function<int(const wxString& text, long style)> m_messageBoxHook;
  // The user's button images, "UserImages.bmp" beside the program; a new
  // main frame reads them (tests name a file of their own).
  std::string m_strUserImagesPath;
  // The file dialogs; tests answer them through the hook.
  std::function<std::vector<std::string>(const wxString& title, long style)> m_fileDialogHook;

  // Tells of a problem at start-up (a settings file that could not be read
  // whole, files of the command line that do not exist) in a box over the
  // frame, once the frame is up.
  void TellOverFrame(CMainFrame& frame, const wxString& text);
  // Makes the frame the main window, reopens the workspace's documents (a
  // plain start) or opens the command line's file, and shows it where it was.
  void ShowMainFrame(CMainFrame* frame, const ShellCommand& shell);
  // One box naming the files that do not exist.
  void TellMissingFiles(const std::vector<std::string>& files, wxWindow* parent);
  // Reads "Setup"/"Version"; on a change resets the workspace.
  void CheckSetupVersion(bool opensFile);
  // Loads and saves both recent lists.
  void InitRecentLists();
  void SaveRecentLists();
  // The write problem last told of, not to be told again at every change.
  wxString m_toldWriteProblem;

  wxDocTemplate* m_pProjectTemplate = nullptr;
  wxDocTemplate* m_pSourceTemplate = nullptr;
  wxDocTemplate* m_pHeaderTemplate = nullptr;
  wxDocTemplate* m_pResourceTemplate = nullptr;
  wxDocTemplate* m_pSourceHeaderTemplate = nullptr;
  wxDocTemplate* m_pAllFilesTemplate = nullptr;
  bool m_bHiColorIcons = false;
  bool m_bShowWelcome = false;

 private:
  void CreateDocumentTemplates();
  void OnFileNew(wxCommandEvent& event);
  void OnFileOpen(wxCommandEvent& event);
  void OnAppAbout(wxCommandEvent& event);
  void OnOpenRecentProject(wxCommandEvent& event);
  void OnOpenRecentFile(wxCommandEvent& event);

  int m_nStartupStage = kStageConstructed;
  std::vector<std::string> m_commandLine;
  std::unique_ptr<CWxSettings> m_pSettings;
  wxDocManager* m_pDocManager = nullptr;
  std::unique_ptr<wxFileHistory> m_pRecentProjectList;
};

// The program's version packed into one number ("Setup"/"Version").
uint32_t PackedProgramVersion();

}  // namespace obrenta

wxDECLARE_APP(obrenta::CObrentaApp);
