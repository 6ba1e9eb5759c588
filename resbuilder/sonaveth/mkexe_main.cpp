// mkexe.exe (stand-in): places object modules, raw files and constant bytes in
// flash and writes the image as raw bytes, Intel HEX and a map.
//   -r MODULE.mco   place an object module (relocatable segments from the
//                   lowest free address, absolute ones at their address)
//   -x LOW:HIGH     keep module data out of LOW to HIGH (inclusive)
//   -p ADDRESS      set the position for the following -i and -c
//   -i FILE         place a file's bytes at the position; the position advances
//   -c BYTE         place one byte (0 to 255) at the position; it advances
//   -m MAP  -b BIN  -h HEX   the outputs
// Numbers are decimal or hexadecimal with a trailing "h" ("02FFF0h").
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "platform/user_files.h"
#include "resbuilder/sonaveth/flash_space.h"
#include "resbuilder/sonaveth/mco_module.h"
#include "resbuilder/sonaveth/placement.h"
#include "resbuilder/sonaveth/tool_text.h"

namespace sonaveth {

const char kTool[] = "mkexe.exe";

namespace {

struct Request {
  std::vector<std::string> modules;
  std::vector<Range> excluded;
  std::string map, bin, hex;
  DataBudget budget;  // shared by the -i files, the -c bytes and the modules
};

// Handles one option with its argument; raw bytes go into `flash` at once.
bool Option(const std::string& option, const std::string& value, Request& request,
            FlashSpace& flash, uint32_t& position, std::vector<Range>& busy, std::string& error) {
  uint32_t number = 0;
  if (option == "-r") {
    request.modules.push_back(value);
  } else if (option == "-x") {
    const size_t colon = value.find(':');
    uint32_t high = 0;
    if (colon == std::string::npos || !ParseNumber(value.substr(0, colon), number) ||
        !ParseNumber(value.substr(colon + 1), high) || high < number || high >= kFlashSize) {
      error = "bad range '" + value + "'";
      return false;
    }
    request.excluded.push_back({number, high + 1});
  } else if (option == "-p") {
    if (!ParseNumber(value, position)) {
      error = "bad address '" + value + "'";
      return false;
    }
  } else if (option == "-i" || option == "-c") {
    std::string contents;
    const DataBudget::Read read = option == "-i" ? request.budget.ReadDataFile(value, contents)
                                                 : DataBudget::Read::kDone;
    if (read != DataBudget::Read::kDone) {
      error = read == DataBudget::Read::kTooMuch ? "'" + value + "': more data than the flash holds"
                                                 : "cannot open '" + value + "'";
      return false;
    }
    if (option == "-c") {
      if (!ParseNumber(value, number) || number > 0xFF) {
        error = "bad constant byte '" + value + "'";
        return false;
      }
      if (!request.budget.Take(1)) {
        error = "more data than the flash holds";
        return false;
      }
      contents.assign(1, static_cast<char>(number));
    }
    if (!flash.Put(position, std::vector<uint8_t>(contents.begin(), contents.end()), error))
      return false;
    busy.push_back({position, position + static_cast<uint32_t>(contents.size())});
    position += static_cast<uint32_t>(contents.size());
  } else if (option == "-m" || option == "-b" || option == "-h") {
    (option == "-m" ? request.map : option == "-b" ? request.bin : request.hex) = value;
  } else {
    error = "unknown option '" + option + "'";
    return false;
  }
  return true;
}

bool CannotWrite(const std::string& path, std::string& error) {
  error = "cannot write '" + path + "'";
  return false;
}

bool WriteOutputs(const Request& request, const FlashSpace& flash, const Placement& placement,
                  std::string& error) {
  if (!request.map.empty() && !WriteWholeFile(request.map, {MapText(placement)}))
    return CannotWrite(request.map, error);
  if (!request.bin.empty() && !WriteWholeFile(request.bin, flash.Binary()))
    return CannotWrite(request.bin, error);
  if (!request.hex.empty() && !WriteWholeFile(request.hex, {flash.IntelHex()}))
    return CannotWrite(request.hex, error);
  return true;
}

int Run(int argc, char** argv) {
  Request request;
  FlashSpace flash;
  std::vector<Range> busy;
  uint32_t position = 0;
  std::string error;
  for (int i = 1; i < argc; i += 2) {
    if (i + 1 >= argc) return Fail(kTool, std::string("option '") + argv[i] + "' needs a value");
    if (!Option(argv[i], argv[i + 1], request, flash, position, busy, error))
      return Fail(kTool, error);
  }
  std::vector<McoModule> modules(request.modules.size());
  for (size_t i = 0; i < modules.size(); ++i)
    if (!ReadMcoModule(request.modules[i], modules[i], error, request.budget))
      return Fail(kTool, error);
  Placement placement;
  if (!PlaceModules(modules, request.excluded, busy, flash, placement, error) ||
      !WriteOutputs(request, flash, placement, error))
    return Fail(kTool, error);
  std::printf("%s: %u bytes placed\n", kTool, flash.End());
  return 0;
}

}  // namespace
}  // namespace sonaveth

int main(int argc, char** argv) {
  try {
    return sonaveth::Run(argc, argv);
  } catch (const std::bad_alloc&) {
    return sonaveth::Fail(sonaveth::kTool, "out of memory");
  }
}
