// The user's settings of the environment in the toolkit's configuration
// store: one file per user, under the company "Brevane srl" and the
// application's title. Sections are groups of the store.
#pragma once

#include <memory>
#include <string>

#include <wx/config.h>

#include "ide/core/settings.h"

namespace obrenta {

class CWxSettings : public ISettings {
public:
    // The user's configuration file of the application.
    CWxSettings();
    // A store the caller made (tests use a file of their own).
    explicit CWxSettings(std::unique_ptr<wxConfigBase> config);

    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view defaultValue) const override;
    void SetString(std::string_view section, std::string_view key, std::string_view value) override;
    int GetInt(std::string_view section, std::string_view key, int defaultValue) const override;
    void SetInt(std::string_view section, std::string_view key, int value) override;

    // Deletes a section with everything below it; a missing one is fine.
    void DeleteSection(std::string_view section);
    void Flush() { m_pConfig->Flush(); }
    wxConfigBase& Config() { return *m_pConfig; }

private:
    std::unique_ptr<wxConfigBase> m_pConfig;
};

// "/section/key" in the store.
wxString ConfigPath(std::string_view section, std::string_view key);

}  // namespace obrenta
