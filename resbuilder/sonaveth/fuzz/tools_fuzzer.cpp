// Fuzz target for the readers of the Sonaveth stand-ins and for the Intel
// HEX record reading of the resource builder. Every input is read as text:
//  - as an object module (the reader of mkexe.exe); a module that reads is
//    placed as mkexe.exe places it for the resource builder, and the map, the
//    raw image and the HEX text are made; its text (McoText) must read back
//    to the same text;
//  - as assembler text (mkmco.exe); a module assembled from it must read back
//    as an object module;
//  - line by line as HEX records, through the record parser and the builder's
//    record reader;
//  - word by word as the tools' numbers.
//
// Findings are crashes, sanitizer reports, hangs, memory blow-ups, leaks, and
// a broken round trip (reported by abort()). "file" lines of a module are
// looked up in a private empty folder of this process (made at start and
// removed at exit) unless they give a full path.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "resbuilder/sonaveth/assembler.h"
#include "resbuilder/sonaveth/flash_space.h"
#include "resbuilder/sonaveth/mco_module.h"
#include "resbuilder/sonaveth/placement.h"
#include "resbuilder/sonaveth/tool_text.h"
#include "resbuilder/hex_reader.h"
#include "resbuilder/hex_record.h"
#include "test_support/scratch_folder.h"

namespace {

using namespace sonaveth;

std::string& ModulePath() {
  static std::string path;
  return path;
}

void Broken(const char* what, const std::string& text) {
  std::fprintf(stderr, "round trip broken: %s\n--- text ---\n%s\n", what, text.c_str());
  std::abort();
}

// The ranges that the resource builder keeps free of module data.
const std::vector<Range> kExcluded = {{0, 0x30000}, {0x80000, 0xF0000}};

void ReadAsModule(const std::string& text) {
  McoModule module;
  std::string error;
  if (!ParseMcoModule(text, ModulePath(), module, error)) return;
  const std::string written = McoText(module);
  McoModule again;
  if (!ParseMcoModule(written, ModulePath(), again, error)) Broken(error.c_str(), written);
  if (McoText(again) != written) Broken("module text changed", written);

  FlashSpace flash;
  Placement placement;
  if (!PlaceModules({module}, kExcluded, {}, flash, placement, error)) return;
  (void)MapText(placement);
  (void)flash.Binary();
  (void)flash.IntelHex();
}

void ReadAsAssembler(const std::string& text) {
  McoModule module;
  std::string error;
  if (!Assemble(text, module, error)) return;
  const std::string written = McoText(module);
  McoModule again;
  if (!ParseMcoModule(written, ModulePath(), again, error)) Broken(error.c_str(), written);
}

void ReadAsHex(const std::string& text) {
  static gastrel::PlacedData placed;  // large; kept between inputs
  gastrel::HexRecordReader reader(placed);
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = text.substr(start, end - start);
    gastrel::HexRecord record;
    (void)gastrel::ParseHexRecord(line, record);
    if (reader.ReadRecord(line) != 0) break;
    start = end + 1;
  }
  uint32_t value = 0;
  (void)placed.Slot(0, value);
}

void ReadAsNumbers(const std::string& text) {
  for (const std::string& word : SplitWords(text)) {
    uint32_t value = 0;
    if (ParseNumber(word, value) && ParseNumber(AddressText(value), value) == false)
      Broken("address text does not read back", word);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const pelmora::test::ScratchFolder folder;  // removed at exit
  if (!folder.Path().empty()) ModulePath() = folder.File("input.mco");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ReadAsModule(text);
  ReadAsAssembler(text);
  ReadAsHex(text);
  ReadAsNumbers(text);
  return 0;
}
