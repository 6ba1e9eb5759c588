#include "ide/app/wx_settings.h"

#include <wx/fileconf.h>

namespace obrenta {

namespace {

const char kCompany[] = "Brevane srl";
const char kApplication[] = "Obrenta";

wxString FromBytes(std::string_view text) { return wxString::FromUTF8(text.data(), text.size()); }

}  // namespace

wxString ConfigPath(std::string_view section, std::string_view key) {
    return "/" + FromBytes(section) + "/" + FromBytes(key);
}

CWxSettings::CWxSettings()
    : m_pConfig(std::make_unique<wxFileConfig>(kApplication, kCompany, wxEmptyString, wxEmptyString,
                                               wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_SUBDIR)) {}

CWxSettings::CWxSettings(std::unique_ptr<wxConfigBase> config) : m_pConfig(std::move(config)) {}

std::string CWxSettings::GetString(std::string_view section, std::string_view key,
                                   std::string_view defaultValue) const {
    wxString value;
    if (!m_pConfig->Read(ConfigPath(section, key), &value))
        return std::string(defaultValue);
    return value.utf8_string();
}

void CWxSettings::SetString(std::string_view section, std::string_view key, std::string_view value) {
    m_pConfig->Write(ConfigPath(section, key), FromBytes(value));
    m_pConfig->Flush();
}

int CWxSettings::GetInt(std::string_view section, std::string_view key, int defaultValue) const {
    long value = defaultValue;
    if (!m_pConfig->Read(ConfigPath(section, key), &value))
        return defaultValue;
    return static_cast<int>(value);
}

void CWxSettings::SetInt(std::string_view section, std::string_view key, int value) {
    m_pConfig->Write(ConfigPath(section, key), static_cast<long>(value));
    m_pConfig->Flush();
}

void CWxSettings::DeleteSection(std::string_view section) {
    m_pConfig->DeleteGroup("/" + FromBytes(section));
    m_pConfig->Flush();
}

}  // namespace obrenta
