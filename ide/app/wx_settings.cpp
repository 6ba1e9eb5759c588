/*
 * Loads a settings file into an in-memory wxFileConfig, serves reads and changes from it, and puts
 * it back on disk only when its text differs. The constructor parses the file, fills the store and
 * records the store's text in m_written; Flush produces that text again and compares. Comments and
 * line records are kept beside the store and handed to SettingsText each time, because the store
 * is filled with groups, keys and values only. After an incomplete read, KeepUnreadFile settles
 * whether Flush may write at all.
 */
#include "ide/app/wx_settings.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <wx/mstream.h>

#include "ide/app/path_text.h"
#include "ide/core/settings_text.h"
#include "platform/process.h"
#include "platform/user_files.h"
#include "platform/user_folder.h"

namespace obrenta {

namespace {

const char kCompany[] = "Brevane srl";
const char kFileName[] = "Obrenta.conf";
const char kAsideSuffix[] = ".bad";

std::string ConfigHome() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/')  // a relative value is to be ignored
    return xdg;
  const char* home = std::getenv("HOME");
  // An unset or empty HOME falls back to the home folder in the user's passwd entry.
  if (!home || !*home) {
    const passwd* user = ::getpwuid(::getuid());
    home = user && user->pw_dir ? user->pw_dir : "";
  }
  return std::string(home) + "/.config";
}

// A store of its own for the settings, held in memory: the file is read
// and written here, byte for byte.
std::unique_ptr<wxFileConfig> EmptyConfig() {
  // A wxFileConfig built from a stream has no file of its own, so the store neither loads nor
  // saves anything on disk by itself.
  wxMemoryInputStream stream("", 0);
  auto config = std::make_unique<wxFileConfig>(stream, FileNameConv());
  // Values are read as they stand: "$HOME" in a value is no variable.
  config->SetExpandEnvVars(false);
  return config;
}

// The store holding what could be read of the bytes; badLines counts the
// lines that could not.
std::unique_ptr<wxFileConfig> ConfigOfText(std::string_view bytes, int& badLines,
                                           std::vector<SettingsComment>& comments,
                                           SettingsLines& lines) {
  SettingsRead read = ParseSettingsText(bytes);
  badLines = read.badLines;
  comments = std::move(read.comments);
  lines = std::move(read.lines);
  std::unique_ptr<wxFileConfig> config = EmptyConfig();
  for (const SettingsEntry& entry : read.entries) {
    // A key "a/b" would land as key "b" in a subgroup "a". Counting it as a bad line makes the
    // constructor keep the file aside, so the skipped entry is not lost when the settings are
    // written anew.
    if (entry.key.find('/') != std::string::npos || entry.key == "." || entry.key == "..") {
      ++badLines;  // a name the store would take for a path
      continue;
    }
    // Write replaces, so of two entries with the same group and key the later value stays.
    config->Write(ConfigPath(entry.group, entry.key), PathToWx(entry.value));
  }
  return config;
}

// Every entry below path (a group path ending with "/"), the group's own first.
void CollectEntries(wxConfigBase& config, const wxString& path,
                    std::vector<SettingsEntry>& entries) {
  config.SetPath(path);
  // Cuts the slash at each end: "/a/b/" has length 5 and gives the 3 characters "a/b", while "/"
  // alone gives the empty name of the root group.
  std::string group = PathFromWx(path.Mid(1, path.length() > 1 ? path.length() - 2 : 0));
  wxString name;
  long index = 0;
  // Subgroup names are gathered before the descent, because each recursive call moves the store's
  // current path, on which the enumeration and the relative Read below depend.
  std::vector<wxString> groups;
  for (bool more = config.GetFirstGroup(name, index); more; more = config.GetNextGroup(name, index))
    groups.push_back(name);
  for (bool more = config.GetFirstEntry(name, index); more; more = config.GetNextEntry(name, index))
    entries.push_back({group, PathFromWx(name), PathFromWx(config.Read(name, wxString()))});
  for (const wxString& sub : groups) CollectEntries(config, path + sub + "/", entries);
  config.SetPath("/");
}

std::string TextOfConfig(wxFileConfig& config, const std::vector<SettingsComment>& comments,
                         const SettingsLines& lines) {
  std::vector<SettingsEntry> entries;
  CollectEntries(config, "/", entries);
  return SettingsText(entries, comments, lines);
}

}  // namespace

std::string UserSettingsPath() { return ConfigHome() + "/" + kCompany + "/" + kFileName; }

// An empty section means the root group: key "x" alone gives "/x", and with section "View" it
// gives "/View/x".
wxString ConfigPath(std::string_view section, std::string_view key) {
  return section.empty() ? "/" + PathToWx(key) : "/" + PathToWx(section) + "/" + PathToWx(key);
}

CWxSettings::CWxSettings() : CWxSettings(UserSettingsPath()) {}

CWxSettings::~CWxSettings() { Flush(); }

CWxSettings::CWxSettings(std::string path) : m_path(std::move(path)) {
  std::string bytes, readError;
  if (!pelmora::ReadFileWhole(m_path, bytes)) {
    // errno is copied at once, before a later call can change it. A missing file counts as no
    // problem and leaves the settings empty.
    int error = errno;
    if (error != ENOENT) readError = pelmora::SystemErrorText(error);
    // Whatever arrived before a read error is dropped, so half a file is never parsed.
    bytes.clear();
  }
  int badLines = 0;
  m_pConfig = ConfigOfText(bytes, badLines, m_comments, m_lines);
  // As the store writes it: settings read and left alone are not written back.
  m_written = TextOfConfig(*m_pConfig, m_comments, m_lines);
  // This must follow the setting of m_written, because KeepUnreadFile clears it to force a write.
  if (!readError.empty())
    KeepUnreadFile(readError);
  else if (badLines > 0)
    KeepUnreadFile("some of its lines are not settings");
}

void CWxSettings::KeepUnreadFile(const std::string& why) {
  std::string kept = pelmora::RenameAside(m_path, kAsideSuffix);
  if (kept.empty()) {
    std::string renameError = pelmora::SystemErrorText(errno);
    // The unread file still stands at m_path, so from here on Flush returns false without writing,
    // for the life of this object.
    m_bMayWrite = false;
    m_readProblem = "The settings file\n" + m_path + "\ncould not be read whole (" + why +
                    ") and could not be kept aside (" + renameError +
                    ").\nThe settings of this session will not be saved.";
    return;
  }
  // An empty optional equals no text, so the next Flush writes the file even if no setting
  // changes.
  m_written.reset();
  m_readProblem = "The settings file\n" + m_path + "\ncould not be read whole (" + why +
                  ").\nIt was kept as\n" + kept + "\nand the settings that could be read are used.";
}

wxString CWxSettings::ReadProblem() const { return PathToWx(m_readProblem); }

wxString CWxSettings::WriteProblem() const { return PathToWx(m_writeProblem); }

std::string CWxSettings::GetString(std::string_view section, std::string_view key,
                                   std::string_view defaultValue) const {
  wxString value;
  if (!m_pConfig->Read(ConfigPath(section, key), &value)) return std::string(defaultValue);
  return PathFromWx(value);
}

void CWxSettings::SetString(std::string_view section, std::string_view key,
                            std::string_view value) {
  m_pConfig->Write(ConfigPath(section, key), PathToWx(value));
}

int CWxSettings::GetInt(std::string_view section, std::string_view key, int defaultValue) const {
  long value = defaultValue;
  // The read fails for a missing key and also for a value that is not a number; both give the
  // default.
  if (!m_pConfig->Read(ConfigPath(section, key), &value)) return defaultValue;
  return static_cast<int>(value);
}

void CWxSettings::SetInt(std::string_view section, std::string_view key, int value) {
  m_pConfig->Write(ConfigPath(section, key), static_cast<long>(value));
}

// Subgroups of the section go with it, and a section that does not exist is no error.
void CWxSettings::DeleteSection(std::string_view section) {
  m_pConfig->DeleteGroup("/" + PathToWx(section));
}

bool CWxSettings::Flush() {
  if (!m_bMayWrite) return false;
  std::string text = TextOfConfig(*m_pConfig, m_comments, m_lines);
  if (text == m_written) return true;
  // The configuration folder is private to its user.
  size_t slash = m_path.rfind('/');
  // For "/a/b.conf" the folder is "/a"; a file right under the root, or a bare name, has no folder
  // to make. The result is not looked at here, since a folder that is still missing makes the
  // replacement below fail and be reported.
  if (slash != std::string::npos && slash > 0) pelmora::MakeUserFolder(m_path.substr(0, slash));
  // Never written where it stands (where its folder takes no new file): a
  // crash or a full disk could leave it half written.
  if (!pelmora::ReplaceFileWhole(m_path, text, pelmora::FileSync::kToDisk,
                                 pelmora::WhereNoNewFile::kRefuse)) {
    // m_written keeps its old value on failure, so the next Flush tries again. When the
    // destructor's Flush fails, this line on stderr is the only trace, as WriteProblem can no
    // longer be asked.
    std::string error = pelmora::SystemErrorText(errno);
    std::fprintf(stderr, "Obrenta: the settings could not be written to %s: %s\n", m_path.c_str(),
                 error.c_str());
    m_writeProblem = "The settings could not be written to\n" + m_path + "\n(" + error +
                     ").\nThe file is only ever replaced whole, by a new file made in its "
                     "folder, and was left as it was.\nThe changes of this session are not saved.";
    return false;
  }
  m_writeProblem.clear();
  m_written = std::move(text);
  return true;
}

}  // namespace obrenta
