// The object module (".mco") of the stand-in tools: a small text format,
// described in README.md beside these sources.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "resbuilder/sonaveth/flash_space.h"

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
  std::vector<std::string> dataFiles;  // the files "file" lines named, in order
};

// The module as text.
std::string McoText(const McoModule& module);

// Reads a module file line by line; "file" lines are read in as data. Data
// lines, slots and data files take their bytes from `budget` before they are
// read. False with a message naming the file and line when it cannot be read,
// is not a valid module (one cut short before its "end" line, or with text
// after it, included) or brings more data than the budget holds.
bool ReadMcoModule(const std::string& path, McoModule& module, std::string& error,
                   DataBudget& budget);

// The same for a module's text read already, with a budget of its own; `path`
// names it in messages and is where "file" lines are found from.
bool ParseMcoModule(const std::string& contents, const std::string& path, McoModule& module,
                    std::string& error);

// The file that a "file" line of the module at `modulePath` names: a relative
// name is found from the module's folder.
std::string McoDataFilePath(const std::string& modulePath, const std::string& name);

// The module looked through without its data: its symbols, segments and the
// files its "file" lines name (McoDataFilePath), none of them read; of a
// module that cannot be read whole, what comes before the fault. Empty for a
// module that is not a regular file.
McoModule McoOutline(const std::string& path);

}  // namespace sonaveth
