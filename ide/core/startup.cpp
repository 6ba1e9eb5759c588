/*
 * Decides from the stored version what a start has to reset or show, and builds the commands of
 * two user tools from text the caller passes in.
 */
#include "ide/core/startup.h"

namespace obrenta {

uint32_t PackVersion(uint32_t major, uint32_t minor, uint32_t build, uint32_t revision) {
  // Each part keeps its low 8 bits, so 256 packs as 0 and cannot spill into the part above.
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

std::string Tonewright4Command(std::string_view folderValue) {
  return std::string(folderValue) + "Tonewright4.exe";
}

std::string K2srCommand(std::string_view openCommand) {
  // Without a match the folder stays empty and the result is the bare "k2sr.exe".
  size_t at = openCommand.find("k2sr.exe");
  std::string_view folder =
      at == std::string_view::npos ? std::string_view() : openCommand.substr(0, at);
  while (!folder.empty() && folder.front() == '"') folder.remove_prefix(1);
  return std::string(folder) + "k2sr.exe";
}

}  // namespace obrenta
