// The About, Toolchain Info and Welcome dialogs and the version information
// they show.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <wx/accel.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace obrenta {

// A file's version information: the fixed record and the twelve strings.
// The environment's own program carries its version built in; other files
// of this platform carry none, and their fields stay reset.
class CFileVersionInfo {
public:
    enum StringIndex {
        kCompanyName, kFileDescription, kFileVersion, kInternalName, kLegalCopyright, kOriginalFileName,
        kProductName, kProductVersion, kComments, kLegalTrademarks, kPrivateBuild, kSpecialBuild, kStringCount
    };
    struct FixedInfo {
        uint32_t fileVersionMS = 0, fileVersionLS = 0;
        uint32_t productVersionMS = 0, productVersionLS = 0;
    };

    CFileVersionInfo() { Reset(); }
    virtual ~CFileVersionInfo() = default;
    virtual void Reset();
    // Reads the version information of a file; false when it has none.
    bool Create(const std::string& path);
    // The environment's own version information.
    bool CreateForModule();

    const FixedInfo& Fixed() const { return m_fixed; }
    const std::string& GetFileDescription() const { return m_strings[kFileDescription]; }
    const std::string& GetString(StringIndex index) const { return m_strings[index]; }
    // The file version as "major.minor.build (revision)".
    std::string FormatFileVersion() const;

private:
    FixedInfo m_fixed;
    std::array<std::string, kStringCount> m_strings;
};

// "%d.%d.%d (%d)" of the four parts of a version.
std::string FormatVersion(uint32_t versionMS, uint32_t versionLS);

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

// The files of the toolchain folder that the Toolchain Info dialog lists:
// the programs, then the shared libraries, sorted, without duplicates.
std::vector<std::string> ToolchainFiles(const std::string& toolchainFolder);

// One row of the keyboard map: the command's menu text (without "&" and the
// shortcut part) or its number, and the keys.
struct KeyboardMapRow {
    std::string command;
    std::string keys;
};
std::vector<KeyboardMapRow> KeyboardMapRows(const std::vector<wxAcceleratorEntry>& keys, const wxMenuBar* menus);

class CKeyboardMapDlg : public wxDialog {
public:
    CKeyboardMapDlg(wxWindow* parent, const std::vector<KeyboardMapRow>& rows);
    wxListCtrl* m_wndList = nullptr;
};

class CAboutDlg : public wxDialog {
public:
    explicit CAboutDlg(wxWindow* parent);
    wxStaticText* m_wndVersion = nullptr;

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
