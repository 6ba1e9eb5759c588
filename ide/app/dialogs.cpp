/*
 * Builds the keyboard map, About, toolchain and welcome dialogs and gathers the rows they show.
 * Example projects are found by listing the subfolders of the toolkit's examples folder. The
 * welcome dialog keeps that list, and each of its rows carries an index into it. Selecting a row
 * reads the purpose line from the C source beside the project file, while opening one leaves the
 * project's path in m_strProjectPath, to be read once the modal loop has ended.
 */
#include "ide/app/dialogs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/imaglist.h>
#include <wx/artprov.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/statline.h>

#include "ide/core/project_paths.h"
#include "ide/core/toolchain_info.h"
#include "ide/core/toolkit_folders.h"
#include "ide/core/user_tools.h"

namespace obrenta {

namespace {

const char* const kProductWeb = kProductWebAddress;
const char kMakerWeb[] = "https://www.brevane.example";

wxString Text(const std::string& text) { return wxString::FromUTF8(text); }

// Cuts the blanks at both ends and keeps those inside, so " a b\r" becomes "a b"; text of nothing
// but blanks gives an empty string.
std::string Trimmed(std::string_view text) {
  const char* blanks = " \t\r\n";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(blanks);
  return std::string(text.substr(first, last - first + 1));
}

#include "ide/app/pelmora_logo.xpm"

// stat follows symbolic links, so a link to a folder counts as a folder; a path that cannot be
// examined does not.
bool IsDirectory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// --- example projects -----------------------------------------------------------

std::string ReadExamplePurpose(const std::string& sourcePath) {
  std::ifstream file(sourcePath);
  std::string line;
  while (std::getline(file, line)) {
    // A search from the right limited to position 0 can match only at the very start, so an
    // indented "//" does not count.
    if (line.rfind("//", 0) != 0) continue;
    size_t word = line.find("Purpose");
    if (word == std::string::npos) continue;
    // The 7 is the length of "Purpose", so a colon before the word is passed over: "// Main:
    // Purpose of it: Blink" gives "Blink".
    size_t colon = line.find(':', word + 7);
    if (colon == std::string::npos) continue;
    // The first line that fits ends the search, even when nothing follows its colon and the result
    // is empty.
    return Trimmed(std::string_view(line).substr(colon + 1));
  }
  return {};
}

std::vector<ExampleProject> ListExampleProjects(const std::string& examplesFolder) {
  std::vector<ExampleProject> examples;
  // back() below needs a string that is not empty.
  if (examplesFolder.empty()) return examples;
  DIR* dir = ::opendir(examplesFolder.c_str());
  if (!dir) return examples;
  std::string folder = examplesFolder.back() == '/' ? examplesFolder : examplesFolder + "/";
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == ".." || !IsDirectory(folder + name)) continue;
    // The title, not the folder name, names the project file: a folder "Blink.v2" is taken to hold
    // "Blink.kprj". Whether that file exists is not checked here.
    std::string title = std::string(BaseName(name));
    examples.insert(examples.begin(), ExampleProject{title, folder + name + "/" + title + ".kprj"});
  }
  ::closedir(dir);
  return examples;
}

std::string ExamplesFolder() {
  std::string toolkit = GetToolkitFolder();
  // An unknown toolkit folder stays empty instead of turning into a path at the root, and
  // ListExampleProjects then answers with an empty list.
  return toolkit.empty() ? std::string() : toolkit + "/Pelmora Examples/";
}

// --- Keyboard map -----------------------------------------------------------------

std::vector<KeyboardMapRow> KeyboardMapRows(const std::vector<wxAcceleratorEntry>& keys,
                                            const wxMenuBar* menus) {
  std::vector<KeyboardMapRow> rows;
  for (const wxAcceleratorEntry& key : keys) {
    wxString name;
    // Without a menu bar, or for a command that no menu holds, the name stays empty and the number
    // below takes its place.
    if (wxMenuItem* item = menus ? menus->FindItem(key.GetCommand()) : nullptr)
      name = item->GetItemLabelText();
    // The wx id is raised by 0x8000 before it is shown, so an id of -32000 appears as 768.
    if (name.empty()) name = wxString::Format("%d", key.GetCommand() + 0x8000);
    rows.push_back({name.utf8_string(), key.ToString().utf8_string()});
  }
  return rows;
}

CKeyboardMapDlg::CKeyboardMapDlg(wxWindow* parent, const std::vector<KeyboardMapRow>& rows)
    : wxDialog(parent, wxID_ANY, "Keyboard Map", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  m_wndList = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(420, 320),
                             wxLC_REPORT | wxLC_SINGLE_SEL);
  m_wndList->AppendColumn("Command");
  m_wndList->AppendColumn("Keys");
  for (const KeyboardMapRow& row : rows) {
    // InsertItem fills the first column and returns the row's index, which SetItem needs for the
    // second.
    long item = m_wndList->InsertItem(m_wndList->GetItemCount(), Text(row.command));
    m_wndList->SetItem(item, 1, Text(row.keys));
  }
  m_wndList->SetColumnWidth(0, wxLIST_AUTOSIZE_USEHEADER);
  m_wndList->SetColumnWidth(1, wxLIST_AUTOSIZE_USEHEADER);
  sizer->Add(m_wndList, 1, wxEXPAND | wxALL, 8);
  sizer->Add(new wxButton(this, wxID_OK, "Close"), 0, wxALIGN_RIGHT | wxALL, 8);
  SetSizerAndFit(sizer);
  CentreOnParent();
}

// Made from the XPM array compiled in above, so no image file has to be found at run time.
wxBitmap ProductPicture() { return wxBitmap(pelmora_logo_xpm); }

// --- About ------------------------------------------------------------------------

CAboutDlg::CAboutDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "About Pelmora IDE") {
  CFileVersionInfo version;
  version.CreateForModule();
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  m_wndPicture = new wxStaticBitmap(this, wxID_ANY, ProductPicture());
  top->Add(m_wndPicture, 0, wxALL, 8);
  auto* texts = new wxBoxSizer(wxVERTICAL);
  m_wndVersion =
      new wxStaticText(this, 1054, "Pelmora IDE - v" + Text(version.FormatFileVersion()));
  wxFont bold = m_wndVersion->GetFont();
  bold.SetWeight(wxFONTWEIGHT_BOLD);
  m_wndVersion->SetFont(bold);
  texts->Add(m_wndVersion, 0, wxBOTTOM, 4);
  texts->Add(new wxStaticText(this, wxID_ANY, "Copyright (C) Brevane srl. All rights reserved."), 0,
             wxBOTTOM, 4);
  texts->Add(new wxHyperlinkCtrl(this, 1058, "Brevane srl", kMakerWeb), 0);
  top->Add(texts, 1, wxALL, 8);
  sizer->Add(top, 0, wxEXPAND);
  sizer->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
  auto* web = new wxBoxSizer(wxHORIZONTAL);
  web->Add(new wxStaticText(this, wxID_ANY, "For updated software and documentation go to "), 0,
           wxALIGN_CENTER_VERTICAL);
  web->Add(new wxHyperlinkCtrl(this, 1061, kProductWeb, kProductWeb), 0, wxALIGN_CENTER_VERTICAL);
  sizer->Add(web, 0, wxALL, 8);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  // The id ties this button to the Bind call below. Close needs no handler, because wxDialog
  // itself ends the modal loop for wxID_OK.
  buttons->Add(new wxButton(this, 1062, "Toolchain..."), 0, wxRIGHT, 8);
  buttons->AddStretchSpacer();
  buttons->Add(new wxButton(this, wxID_OK, "Close"), 0);
  sizer->Add(buttons, 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(sizer);
  Bind(wxEVT_BUTTON, &CAboutDlg::OnToolchain, this, 1062);
  CentreOnParent();
}

void CAboutDlg::OnToolchain(wxCommandEvent&) {
  // ShowModal returns only when the inner dialog is closed, so it can live on the stack.
  CToolchainInfoDlg dialog(this);
  dialog.ShowModal();
}

// --- Toolchain Info ---------------------------------------------------------------

CToolchainInfoDlg::CToolchainInfoDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Toolchain Info", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "Details");
  m_wndList = new wxListCtrl(group->GetStaticBox(), 1063, wxDefaultPosition, wxSize(560, 220),
                             wxLC_REPORT | wxLC_SINGLE_SEL);
  m_wndList->AppendColumn("Name");
  m_wndList->AppendColumn("Version");
  m_wndList->AppendColumn("Path");
  for (const ToolchainInfoRow& file : ToolchainInfoRows(GetToolchainFolders().toolchain)) {
    long row = m_wndList->InsertItem(m_wndList->GetItemCount(), Text(file.name));
    m_wndList->SetItem(row, 1, Text(file.version));
    m_wndList->SetItem(row, 2, Text(file.path));
  }
  for (int column = 0; column < 3; ++column)
    m_wndList->SetColumnWidth(column, wxLIST_AUTOSIZE_USEHEADER);
  group->Add(m_wndList, 1, wxEXPAND | wxALL, 4);
  sizer->Add(group, 1, wxEXPAND | wxALL, 8);
  sizer->Add(new wxButton(this, wxID_OK, "Close"), 0, wxALIGN_RIGHT | wxALL, 8);
  SetSizerAndFit(sizer);
  CentreOnParent();
}

// --- Welcome ----------------------------------------------------------------------

CWelcomeDlg::CWelcomeDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Welcome!") {
  CFileVersionInfo version;
  version.CreateForModule();
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  m_wndGreeting = new wxStaticText(
      this, 1057,
      "Welcome to the new Pelmora IDE release " + Text(version.FormatFileVersion()) +
          "\n\nPlease have a look at the new features in the on-line Help or open one "
          "of the demonstration projects from the list below.");
  m_wndGreeting->Wrap(420);  // every line shown whole, at the list's width
  sizer->Add(m_wndGreeting, 0, wxALL, 8);
  m_wndList =
      new wxListCtrl(this, 1056, wxDefaultPosition, wxSize(420, 140), wxLC_LIST | wxLC_SINGLE_SEL);
  auto* images = new wxImageList(16, 16);
  images->Add(wxArtProvider::GetBitmap(wxART_FOLDER, wxART_LIST, wxSize(16, 16)));
  // AssignImageList gives the images to the list control, which deletes them; they must not be
  // deleted here as well.
  m_wndList->AssignImageList(images, wxIMAGE_LIST_SMALL);
  m_examples = ListExampleProjects(ExamplesFolder());
  for (size_t i = 0; i < m_examples.size(); ++i) {
    long item = m_wndList->InsertItem(static_cast<long>(i), Text(m_examples[i].name), 0);
    // The handlers find the project through this index, so m_examples must keep its order while
    // the dialog is open.
    m_wndList->SetItemData(item, static_cast<long>(i));
  }
  sizer->Add(m_wndList, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
  auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "Description");
  m_wndPurpose = new wxTextCtrl(group->GetStaticBox(), 1064, wxEmptyString, wxDefaultPosition,
                                wxSize(-1, 60), wxTE_MULTILINE | wxTE_READONLY);
  group->Add(m_wndPurpose, 1, wxEXPAND | wxALL, 4);
  sizer->Add(group, 0, wxEXPAND | wxALL, 8);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  buttons->Add(new wxButton(this, wxID_OK, "Open"), 0, wxRIGHT, 8);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0);
  sizer->Add(buttons, 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(sizer);
  m_wndList->Bind(wxEVT_LIST_ITEM_SELECTED, &CWelcomeDlg::OnItemSelected, this);
  m_wndList->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CWelcomeDlg::OnItemActivated, this);
  // Replaces wxDialog's own handling of wxID_OK, which would close the dialog without storing the
  // chosen path.
  Bind(wxEVT_BUTTON, &CWelcomeDlg::OnOpen, this, wxID_OK);
  // Some window managers map it below the frame that was shown just before.
  Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    // The raise is queued, so it comes after the show event has been handled.
    if (event.IsShown()) CallAfter([this] { Raise(); });
    event.Skip();
  });
  CentreOnParent();
}

void CWelcomeDlg::OnItemSelected(wxListEvent& event) {
  const std::string& project = m_examples[event.GetData()].projectPath;
  m_wndPurpose->Clear();
  // Drops the five characters of ".kprj" that ListExampleProjects appended: "Blink/Blink.kprj"
  // becomes "Blink/Blink.c". A source that cannot be read leaves the description empty.
  std::string source = project.substr(0, project.size() - 5) + ".c";
  m_wndPurpose->SetValue(Text(ReadExamplePurpose(source)));
}

void CWelcomeDlg::OnItemActivated(wxListEvent& event) {
  // Activating a row, by a double click or Return, opens it directly without passing through
  // OnOpen.
  m_strProjectPath = m_examples[event.GetData()].projectPath;
  EndModal(wxID_OK);
}

void CWelcomeDlg::OnOpen(wxCommandEvent&) {
  // The focused row is preferred and a selected one is the fallback; GetNextItem gives -1 when
  // there is none. With neither, the dialog still ends with wxID_OK and the path stays empty, so
  // the caller has to test it.
  long item = m_wndList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
  if (item < 0) item = m_wndList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  if (item >= 0) m_strProjectPath = m_examples[m_wndList->GetItemData(item)].projectPath;
  EndModal(wxID_OK);
}

}  // namespace obrenta
