/*
 * Builds numbered keys and keeps settings in a map from section and key to text. Numbers are
 * stored as text too, so SetInt and SetString write the same value and either getter can read it.
 */
#include "ide/core/settings.h"

#include "ide/core/ini_file.h"

namespace obrenta {

std::string NumberedKey(std::string_view prefix, std::size_t number, std::string_view field) {
  std::string key(prefix);
  key += std::to_string(number);
  key += field;
  return key;
}

std::string CMemorySettings::GetString(std::string_view section, std::string_view key,
                                       std::string_view defaultValue) const {
  auto it = m_values.find({std::string(section), std::string(key)});
  return it == m_values.end() ? std::string(defaultValue) : it->second;
}

void CMemorySettings::SetString(std::string_view section, std::string_view key,
                                std::string_view value) {
  m_values[{std::string(section), std::string(key)}] = value;
}

int CMemorySettings::GetInt(std::string_view section, std::string_view key,
                            int defaultValue) const {
  auto it = m_values.find({std::string(section), std::string(key)});
  // The default stands in only for a missing key; a stored text that is no number still goes
  // through ParseProfileInt.
  return it == m_values.end() ? defaultValue : ParseProfileInt(it->second);
}

void CMemorySettings::SetInt(std::string_view section, std::string_view key, int value) {
  SetString(section, key, std::to_string(value));
}

void CMemorySettings::DeleteSection(std::string_view section) {
  std::erase_if(m_values, [section](const auto& entry) {
    const std::string& name = entry.first.first;
    // The name must end or go on with "/" after the match: deleting "Tabs" takes "Tabs/1" along
    // but leaves "Tabs2".
    return name.starts_with(section) &&
           (name.size() == section.size() || name[section.size()] == '/');
  });
}

}  // namespace obrenta
