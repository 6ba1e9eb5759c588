// The About, Toolchain Info and Welcome dialogs and the version information
// they show.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <wx/accel.h>
#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/listctrl.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ide/core/file_version_info.h"

namespace obrenta {

// The purpose line of an example's main source: the first line that begins
// with "//" and holds "Purpose" followed later by a colon; the text after
// that colon, trimmed. Empty when the file cannot be read or has none.
std::string ReadExamplePurpose(const std::string& sourcePath);

struct ExampleProject {
  std::string name;         // the folder name without the part from its last dot
  std::string projectPath;  // folder/name.kprj
};
// The example projects in the folder's subfolders, in reverse order of the
// folder listing (each one is inserted at the top of the list).
std::vector<ExampleProject> ListExampleProjects(const std::string& examplesFolder);
// The folder of the example projects installed with the toolkit.
std::string ExamplesFolder();

// One row of the keyboard map: the command's menu text (without "&" and the
// shortcut part) or its number, and the keys.
struct KeyboardMapRow {
  std::string command;
  std::string keys;
};
std::vector<KeyboardMapRow> KeyboardMapRows(const std::vector<wxAcceleratorEntry>& keys,
                                            const wxMenuBar* menus);

class CKeyboardMapDlg : public wxDialog {
 public:
  CKeyboardMapDlg(wxWindow* parent, const std::vector<KeyboardMapRow>& rows);
  wxListCtrl* m_wndList = nullptr;
};

// The product's own picture (48 by 48 pixels), shown in the About box.
wxBitmap ProductPicture();

class CAboutDlg : public wxDialog {
 public:
  explicit CAboutDlg(wxWindow* parent);
  wxStaticText* m_wndVersion = nullptr;
  wxStaticBitmap* m_wndPicture = nullptr;  // the product's picture, top left

 private:
  void OnToolchain(wxCommandEvent& event);
};

class CToolchainInfoDlg : public wxDialog {
 public:
  explicit CToolchainInfoDlg(wxWindow* parent);
  wxListCtrl* m_wndList = nullptr;
};

class CWelcomeDlg : public wxDialog {
 public:
  explicit CWelcomeDlg(wxWindow* parent);
  std::string m_strProjectPath;
  wxStaticText* m_wndGreeting = nullptr;
  wxListCtrl* m_wndList = nullptr;
  wxTextCtrl* m_wndPurpose = nullptr;

 private:
  void OnItemSelected(wxListEvent& event);
  void OnItemActivated(wxListEvent& event);
  void OnOpen(wxCommandEvent& event);
  std::vector<ExampleProject> m_examples;
};

}  // namespace obrenta
