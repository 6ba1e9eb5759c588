#include "ide/app/wx_settings.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <wx/mstream.h>
#include <wx/sstream.h>

#include "ide/core/text_util.h"
#include "platform/user_files.h"
#include "platform/user_folder.h"

namespace obrenta {

namespace {

const char kCompany[] = "Brevane srl";
const char kFileName[] = "Obrenta.conf";

wxString FromBytes(std::string_view text) { return wxString::FromUTF8(text.data(), text.size()); }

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

std::unique_ptr<wxFileConfig> ConfigFromText(const std::string& text) {
  wxStringInputStream stream(wxString::FromUTF8(text));
  return std::make_unique<wxFileConfig>(stream, wxConvUTF8);
}

std::string TextOfConfig(wxFileConfig& config) {
  wxMemoryOutputStream stream;
  config.Save(stream, wxConvUTF8);
  std::string text(stream.GetLength(), '\0');
  stream.CopyTo(text.data(), text.size());
  return text;
}

}  // namespace

std::string UserSettingsPath() { return ConfigHome() + "/" + kCompany + "/" + kFileName; }

wxString ConfigPath(std::string_view section, std::string_view key) {
  return "/" + FromBytes(section) + "/" + FromBytes(key);
}

CWxSettings::CWxSettings() : CWxSettings(UserSettingsPath()) {}

CWxSettings::~CWxSettings() { Flush(); }

CWxSettings::CWxSettings(std::string path) : m_path(std::move(path)) {
  std::string text;
  if (!pelmora::ReadFileWhole(m_path, text)) text.clear();
  m_pConfig = ConfigFromText(text);
  // As the store writes it: settings read and left alone are not written back.
  m_written = TextOfConfig(*m_pConfig);
}

std::string CWxSettings::GetString(std::string_view section, std::string_view key,
                                   std::string_view defaultValue) const {
  wxString value;
  if (!m_pConfig->Read(ConfigPath(section, key), &value)) return std::string(defaultValue);
  return value.utf8_string();
}

void CWxSettings::SetString(std::string_view section, std::string_view key,
                            std::string_view value) {
  m_pConfig->Write(ConfigPath(section, key), FromBytes(value));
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
  m_pConfig->DeleteGroup("/" + FromBytes(section));
}

bool CWxSettings::Flush() {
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
