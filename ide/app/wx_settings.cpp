#include "ide/app/wx_settings.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <wx/log.h>
#include <wx/mstream.h>

#include "ide/app/path_text.h"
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
  if (!home || !*home) {
    const passwd* user = ::getpwuid(::getuid());
    home = user && user->pw_dir ? user->pw_dir : "";
  }
  return std::string(home) + "/.config";
}

// Counts what the store complains of while it reads: the lines it cannot
// take (its messages and its own checks), which would otherwise reach the
// user as boxes of the class library.
class CReadComplaints : public wxLog {
 public:
  CReadComplaints()
      : m_pPrevious(wxLog::SetActiveTarget(this)),
        m_previousAssert(wxSetAssertHandler(&CReadComplaints::OnAssert)) {
    s_count = 0;
  }
  ~CReadComplaints() override {
    wxSetAssertHandler(m_previousAssert);
    wxLog::SetActiveTarget(m_pPrevious);
  }
  int Count() const { return s_count; }

 protected:
  void DoLogRecord(wxLogLevel level, const wxString&, const wxLogRecordInfo&) override {
    if (level <= wxLOG_Warning) ++s_count;
  }

 private:
  static void OnAssert(const wxString&, int, const wxString&, const wxString&, const wxString&) {
    ++s_count;
  }
  static inline int s_count = 0;
  wxLog* m_pPrevious;
  wxAssertHandler_t m_previousAssert;
};

// The store read from the bytes; whole is false when it could not take all
// of them.
std::unique_ptr<wxFileConfig> ConfigPathToWx(const std::string& bytes, bool& whole) {
  CReadComplaints complaints;
  wxMemoryInputStream stream(bytes.data(), bytes.size());
  auto config = std::make_unique<wxFileConfig>(stream, FileNameConv());
  // Values are read as they stand: "$HOME" in a value is no variable.
  config->SetExpandEnvVars(false);
  whole = complaints.Count() == 0 && bytes.find('\0') == std::string::npos;
  return config;
}

// Every entry below path (a group path ending with "/"), copied.
void CopyEntries(wxConfigBase& from, wxConfigBase& to, const wxString& path) {
  from.SetPath(path);
  wxString name;
  long index = 0;
  std::vector<wxString> groups;
  for (bool more = from.GetFirstGroup(name, index); more; more = from.GetNextGroup(name, index))
    groups.push_back(name);
  for (bool more = from.GetFirstEntry(name, index); more; more = from.GetNextEntry(name, index))
    if (!name.empty())  // a line "=value" names no setting
      to.Write(path + name, from.Read(name, wxString()));
  for (const wxString& group : groups) CopyEntries(from, to, path + group + "/");
  from.SetPath("/");
}

// A store that holds the settings of config and nothing of the text they
// were read from.
std::unique_ptr<wxFileConfig> CleanCopy(wxFileConfig& config) {
  bool whole = true;
  std::unique_ptr<wxFileConfig> copy = ConfigPathToWx(std::string(), whole);
  CReadComplaints complaints;  // what cannot be copied stays in the file kept aside
  CopyEntries(config, *copy, "/");
  return copy;
}

std::string TextOfConfig(wxFileConfig& config) {
  wxMemoryOutputStream stream;
  config.Save(stream, FileNameConv());
  std::string text(stream.GetLength(), '\0');
  stream.CopyTo(text.data(), text.size());
  return text;
}

}  // namespace

std::string UserSettingsPath() { return ConfigHome() + "/" + kCompany + "/" + kFileName; }

wxString ConfigPath(std::string_view section, std::string_view key) {
  return "/" + PathToWx(section) + "/" + PathToWx(key);
}

CWxSettings::CWxSettings() : CWxSettings(UserSettingsPath()) {}

CWxSettings::~CWxSettings() { Flush(); }

CWxSettings::CWxSettings(std::string path) : m_path(std::move(path)) {
  std::string bytes, readError;
  if (!pelmora::ReadFileWhole(m_path, bytes)) {
    int error = errno;
    if (error != ENOENT) readError = pelmora::SystemErrorText(error);
    bytes.clear();
  }
  bool whole = true;
  m_pConfig = ConfigPathToWx(bytes, whole);
  // As the store writes it: settings read and left alone are not written back.
  m_written = TextOfConfig(*m_pConfig);
  if (!readError.empty())
    KeepUnreadFile(readError);
  else if (!whole)
    KeepUnreadFile("some of its lines are not settings");
}

void CWxSettings::KeepUnreadFile(const std::string& why) {
  std::string kept = pelmora::RenameAside(m_path, kAsideSuffix);
  if (kept.empty()) {
    std::string renameError = pelmora::SystemErrorText(errno);
    m_bMayWrite = false;
    m_readProblem = "The settings file\n" + m_path + "\ncould not be read whole (" + why +
                    ") and could not be kept aside (" + renameError +
                    ").\nThe settings of this session will not be saved.";
    return;
  }
  m_pConfig = CleanCopy(*m_pConfig);
  m_written.reset();
  m_readProblem = "The settings file\n" + m_path + "\ncould not be read whole (" + why +
                  ").\nIt was kept as\n" + kept + "\nand the settings that could be read are used.";
}

wxString CWxSettings::ReadProblem() const { return PathToWx(m_readProblem); }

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
  if (!m_pConfig->Read(ConfigPath(section, key), &value)) return defaultValue;
  return static_cast<int>(value);
}

void CWxSettings::SetInt(std::string_view section, std::string_view key, int value) {
  m_pConfig->Write(ConfigPath(section, key), static_cast<long>(value));
}

void CWxSettings::DeleteSection(std::string_view section) {
  m_pConfig->DeleteGroup("/" + PathToWx(section));
}

bool CWxSettings::Flush() {
  if (!m_bMayWrite) return false;
  std::string text = TextOfConfig(*m_pConfig);
  if (text == m_written) return true;
  // The configuration folder is private to its user.
  size_t slash = m_path.rfind('/');
  if (slash != std::string::npos && slash > 0) pelmora::MakeUserFolder(m_path.substr(0, slash));
  if (!pelmora::ReplaceFileWhole(m_path, text)) {
    std::fprintf(stderr, "Obrenta: the settings could not be written to %s: %s\n", m_path.c_str(),
                 std::strerror(errno));
    return false;
  }
  m_written = std::move(text);
  return true;
}

}  // namespace obrenta
