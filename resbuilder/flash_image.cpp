// The module's download image: program at 0x20000, the version constants at
// 0x2FFF0 and the resource image at 0x30000, placed by the Sonaveth tool.
#include <string>
#include <vector>

#include "resbuilder/resource_errors.h"
#include "resbuilder/resource_state.h"
#include "resbuilder/tool_command.h"

namespace gastrel {
namespace {

constexpr uint32_t kProgramBase = 0x20000;
constexpr uint32_t kVersionBase = 0x2FFF0;
constexpr int kFirmwareMajor = 1;

std::vector<std::string> ImageCommand(const ResourceState& state, const std::string& bin,
                                      const std::string& hex, const std::string& programImage,
                                      const std::string& resourceImage, int runtimeVersion) {
  std::vector<std::string> argv = {ToolPath(state, "mkexe.exe")};
  if (!resourceImage.empty())
    argv.insert(argv.end(), {"-p", ToolAddress(0x30000), "-i", resourceImage});
  argv.insert(argv.end(), {"-p", ToolAddress(kProgramBase), "-i", programImage, "-p",
                           ToolAddress(kVersionBase), "-c", std::to_string(kFirmwareMajor), "-c",
                           std::to_string(runtimeVersion), "-b", bin, "-h", hex});
  return argv;
}

}  // namespace

int BuildFlashImage(const ResourceState& state, const std::string& base,
                    const std::string& programImage, const std::string& resourceImage,
                    int runtimeVersion) {
  const std::string hex = base + ".hex", bin = base + ".bin";
  // A HEX file left by an earlier build may look current (its date ahead of
  // the clock): only a tool run that succeeded makes it this build's image.
  if (ExecuteToolCommand(ImageCommand(state, bin, hex, programImage, resourceImage,
                                      runtimeVersion)) != ToolRun::kSucceeded ||
      !OutputIsCurrent(hex, programImage))
    return ReportResourceError(7, {hex});
  return 0;
}

}  // namespace gastrel
