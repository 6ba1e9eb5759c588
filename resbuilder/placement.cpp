// Placing the resource data: the assembler text, the two tool runs, and the
// HEX output read back into the resource image and the symbol addresses.
#include <strings.h>

#include "platform/user_files.h"
#include "resbuilder/assembler_text.h"
#include "resbuilder/hex_reader.h"
#include "resbuilder/hex_record.h"
#include "resbuilder/resource_errors.h"
#include "resbuilder/resource_state.h"
#include "resbuilder/text_file.h"
#include "resbuilder/tool_command.h"

namespace gastrel {
namespace {

struct WorkFiles {
  explicit WorkFiles(const std::string& base)
      : mca(base + ".mca"),
        mco(base + ".mco"),
        map(base + ".map"),
        hex(base + ".hex"),
        bin(base + ".bin") {}
  std::string mca, mco, map, hex, bin;
};

bool HasModuleExtension(const std::string& path) {
  return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".mco") == 0;
}

// The first resource file that is not a ".mco" module, or -1.
int FirstUnsupportedFile(const std::vector<std::string>& files) {
  for (size_t i = 0; i < files.size(); ++i)
    if (!HasModuleExtension(files[i])) return static_cast<int>(i);
  return -1;
}

std::vector<std::string> PlacementCommand(const ResourceState& state, const WorkFiles& work) {
  std::vector<std::string> argv = {
      ToolPath(state, "mkexe.exe"),
      "-m",
      work.map,
      "-x",
      "0:" + ToolAddress(kResourceBase - 1),
      "-x",
      ToolAddress(kResourceLimit) + ":" + ToolAddress(kSlotTableBase - 1),
      "-r",
      work.mco};
  for (const std::string& file : state.resourceFiles) {
    argv.push_back("-r");
    argv.push_back(file);
  }
  for (const std::string& word : {std::string("-b"), work.bin, std::string("-h"), work.hex})
    argv.push_back(word);
  return argv;
}

// Runs a tool that turns the work file `input` into `output`: 0, or -7. A tool
// that failed has said why, naming the symbols and the user's modules; the
// work files are the builder's own temporary files, which mean nothing to the
// user, so nothing is added then. Otherwise R007 with the output's path.
int RunWorkTool(const std::vector<std::string>& argv, const std::string& output,
                const std::string& input) {
  const ToolRun run = ExecuteToolCommand(argv);
  if (run == ToolRun::kFailed) return -7;
  if (run != ToolRun::kSucceeded || !OutputIsCurrent(output, input))
    return ReportResourceError(7, {output});
  return 0;
}

// Reads the HEX file into `placed`: 0, or minus the error number after its message.
// Only a regular file is opened, and of each line only as much as a record
// can use is kept.
int ReadPlacementHex(const std::string& hexPath, PlacedData& placed) {
  CTextFile file;
  if (!file.Open(hexPath.c_str(), "rt")) return ReportResourceError(8, {hexPath});
  HexRecordReader reader(placed);
  std::string line;
  while (file.ReadLine(line, kHexRecordLongestText)) {
    if (const int error = reader.ReadRecord(line)) {
      file.Close();
      return ReportResourceError(error, {hexPath});
    }
  }
  file.Close();
  return 0;
}

// Takes each symbol's address from its slot: 0, or -10 after R010.
int TakeSymbolAddresses(ResourceState& state, const PlacedData& placed,
                        const std::string& mcoPath) {
  for (size_t i = 0; i < state.resourceSymbols.size(); ++i) {
    uint32_t address = 0;
    if (!placed.Slot(i, address) || address < kResourceBase || address >= kResourceLimit)
      return ReportResourceError(10, {mcoPath});
    state.resourceSymbols[i].second = static_cast<int>(address);
  }
  return 0;
}

}  // namespace

std::string ToolPath(const ResourceState& state, const char* name) {
  return state.sonavethFolder + "/bin/" + name;
}

int ProcessResources(ResourceState& state, const std::string& base) {
  if (state.resourceFiles.empty() || state.resourceSymbols.empty()) return 0;
  // Without the tools nothing can be placed; R001 said so when the builder
  // started, and a work module named now would only point at the user's.
  if (state.sonavethFolder.empty()) return -1;
  if (const int bad = FirstUnsupportedFile(state.resourceFiles); bad >= 0)
    return ReportResourceError(4, {state.resourceFiles[static_cast<size_t>(bad)]});

  const WorkFiles work(base);
  if (!pelmora::ReplaceFileWhole(work.mca, AssemblerText(state.resourceSymbols),
                                 pelmora::FileSync::kNone))
    return ReportOutputFailure(work.mca, errno);

  if (const int result = RunWorkTool({ToolPath(state, "mkmco.exe"), work.mca}, work.mco, work.mca))
    return result;
  if (const int result = RunWorkTool(PlacementCommand(state, work), work.hex, work.mco))
    return result;

  PlacedData placed;
  if (const int result = ReadPlacementHex(work.hex, placed)) return result;
  if (const int result = TakeSymbolAddresses(state, placed, work.mco)) return result;

  state.symbolCursor = 0;
  const std::string_view image(reinterpret_cast<const char*>(placed.resource.data()),
                               placed.resourceEnd);
  if (!pelmora::ReplaceFileWhole(work.bin, image, pelmora::FileSync::kNone))
    return ReportOutputFailure(work.bin, errno);
  return static_cast<int>(state.resourceSymbols.size());
}

}  // namespace gastrel
