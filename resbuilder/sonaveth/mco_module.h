// The object module (".mco") of the stand-in tools: a small text format,
// described in README.md beside these sources.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sonaveth {

struct McoItem {
  enum Kind { Public, Data, Slot };
  Kind kind = Data;
  std::string name;            // Public: the symbol defined here; Slot: the symbol addressed
  std::vector<uint8_t> bytes;  // Data
};

struct McoSegment {
  std::string name, segmentClass;
  bool absolute = false;
  uint32_t address = 0;  // absolute segments only
  std::vector<McoItem> items;

  // Bytes the segment occupies: its data plus 4 per slot (UINT32_MAX when
  // that does not fit in 32 bits).
  uint32_t Size() const;
};

struct McoModule {
  std::string path;
  std::vector<std::string> externals;
  std::vector<McoSegment> segments;
};

// The module as text.
std::string McoText(const McoModule& module);

// Reads a module file; "file" lines are read in as data. False with a message
// naming the file and line when it cannot be read or is not a valid module.
bool ReadMcoModule(const std::string& path, McoModule& module, std::string& error);

// The same for a module's text read already; `path` names it in messages and
// is where "file" lines are found from.
bool ParseMcoModule(const std::string& contents, const std::string& path, McoModule& module,
                    std::string& error);

}  // namespace sonaveth
