// The user's settings of the environment: one file per user in the user's
// configuration folder ($XDG_CONFIG_HOME, else ~/.config), in the folder of
// the company "Brevane srl", read through the toolkit's configuration store.
// Sections are groups of the store. Changes are kept in memory and written
// together by Flush, which the windows call where a burst of changes ends
// (a customisation, the workspace, the program's end) and the destructor
// calls last. The file is only ever replaced whole, by a new file made in
// its folder, so a failed write leaves the previous settings intact; where
// the folder takes no new file, the file is not written at all (never where
// it stands) and WriteProblem tells the user.
//
// The file may hold any bytes: text that is UTF-8 reads as such, and every
// byte that is not stands for itself, so values come back byte for byte and
// the file is written back as it was read. A UTF-8 byte-order mark at its
// start is skipped. A file that cannot be read whole
// (a read error, a NUL byte, lines that are not settings) is never written
// over: every setting around what could not be read is read, the file is renamed aside to "Obrenta.conf.bad" (".bad.2" and so on when
// that is taken), the settings that could be read are written anew, and
// ReadProblem tells the user.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/fileconf.h>

#include "ide/core/settings.h"
#include "ide/core/settings_text.h"

namespace obrenta {

// "$XDG_CONFIG_HOME/Brevane srl/Obrenta.conf"; without an absolute
// XDG_CONFIG_HOME, "$HOME/.config/Brevane srl/Obrenta.conf".
std::string UserSettingsPath();

class CWxSettings : public ISettings {
 public:
  // The user's settings file.
  CWxSettings();
  // The settings file at path (tests use a file of their own). A missing
  // file gives empty settings.
  explicit CWxSettings(std::string path);
  // Writes what changed.
  ~CWxSettings() override;

  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view defaultValue) const override;
  void SetString(std::string_view section, std::string_view key, std::string_view value) override;
  int GetInt(std::string_view section, std::string_view key, int defaultValue) const override;
  void SetInt(std::string_view section, std::string_view key, int value) override;

  void DeleteSection(std::string_view section) override;
  // Writes the settings when they changed since they were read or last
  // written, creating the folder when it is missing. False when they could
  // not be written (the file then holds the settings written before).
  bool Flush();
  wxConfigBase& Config() { return *m_pConfig; }
  const std::string& Path() const { return m_path; }
  // What the user is to be told about a file that could not be read whole;
  // empty when it was read whole (or did not exist).
  wxString ReadProblem() const;
  // What the user is to be told about the last Flush that could not write
  // the file; empty after one that did (or that was not to write at all).
  wxString WriteProblem() const;

 private:
  // Keeps the file that could not be read whole (why: the reason) and
  // leaves the settings read from it to be written anew.
  void KeepUnreadFile(const std::string& why);

  std::string m_path;
  std::unique_ptr<wxFileConfig> m_pConfig;
  // The settings' text as read or last written; none when the file is to be
  // written whatever the settings hold.
  std::optional<std::string> m_written;
  bool m_bMayWrite = true;  // false: a file that could not be kept aside
  std::string m_readProblem;
  std::string m_writeProblem;
  std::vector<SettingsComment> m_comments;  // written back where they were
  SettingsLines m_lines;                    // lines read, written back as they stood
};

// "/section/key" in the store.
wxString ConfigPath(std::string_view section, std::string_view key);

}  // namespace obrenta
