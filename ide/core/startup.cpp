#include "ide/core/startup.h"

namespace obrenta {

uint32_t PackVersion(uint32_t major, uint32_t minor, uint32_t build, uint32_t revision) {
  return (major & 0xFF) << 24 | (minor & 0xFF) << 16 | (build & 0xFF) << 8 | (revision & 0xFF);
}

SetupVersionCheck CheckSetupVersion(ISettings& settings, uint32_t packedVersion, bool opensFile) {
  SetupVersionCheck result;
  auto stored = static_cast<uint32_t>(settings.GetInt("Setup", "Version", 0));
  if (stored == packedVersion) return result;
  if (!opensFile) {
    settings.SetInt("Setup", "Version", static_cast<int>(packedVersion));
    result.showWelcome = true;
  }
  result.resetWorkspace = true;
  return result;
}

std::string QuickSynthesisCommand(std::string_view folderValue) {
  return std::string(folderValue) + "QuickSynthesis4.exe";
}

std::string T2siCommand(std::string_view openCommand) {
  size_t at = openCommand.find("t2si.exe");
  std::string_view folder =
      at == std::string_view::npos ? std::string_view() : openCommand.substr(0, at);
  while (!folder.empty() && folder.front() == '"') folder.remove_prefix(1);
  return std::string(folder) + "t2si.exe";
}

}  // namespace obrenta
