// The environment's per-user settings ("Setup"/"Version", "Target"/"ComPort"
// and the like). The windows keep them through the toolkit's configuration
// store; the core only reads and writes through this interface.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace obrenta {

// The section of the workspace: the window's layout, toolbars, keys, user
// tools and tab groups.
inline constexpr char kWorkspace[] = "Settings";

// The key of one field of a numbered entry: prefix, number and field run
// together ("Toolbar3Title", "UserTool1Name", "File2").
std::string NumberedKey(std::string_view prefix, std::size_t number, std::string_view field = {});

class ISettings {
 public:
  virtual ~ISettings() = default;
  virtual std::string GetString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const = 0;
  virtual void SetString(std::string_view section, std::string_view key,
                         std::string_view value) = 0;
  virtual int GetInt(std::string_view section, std::string_view key, int defaultValue) const = 0;
  virtual void SetInt(std::string_view section, std::string_view key, int value) = 0;
  // Deletes a section with everything below it; a missing one is fine.
  virtual void DeleteSection(std::string_view section) = 0;
};

// Settings held in memory, for tests and for runs that must not touch the
// user's configuration.
class CMemorySettings : public ISettings {
 public:
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view defaultValue) const override;
  void SetString(std::string_view section, std::string_view key, std::string_view value) override;
  int GetInt(std::string_view section, std::string_view key, int defaultValue) const override;
  void SetInt(std::string_view section, std::string_view key, int value) override;
  void DeleteSection(std::string_view section) override;

 private:
  std::map<std::pair<std::string, std::string>, std::string> m_values;
};

}  // namespace obrenta
