// Whether a preprocessed text can depend on more than the bytes of its
// input and forced headers, as the preprocessor itself finds, and what text
// those bytes give.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "preprocessor/cpp_runner.h"

namespace embrith {

// Where copies of a source and of its forced headers are made for the probe,
// in a folder private to the process. The input keeps its relative name
// below a folder of its own, where the probe runs, so that the probe's text
// names it as the build's does; a full path or one that climbs with ".." is
// copied under its last name. The headers are copied as "h1", "h2", ...
struct Snapshot {
  std::string work;                 // the private folder; empty: no place could be made
  std::string folder;               // where the probe runs
  std::string input;                // the input as the probe names it
  std::vector<std::string> copies;  // the input's copy, then one per forced header
};

// The places for copies of `files` (the input as cpp names it, then the
// forced headers) in `workFolder`; the folders they need are made.
Snapshot PlaceSnapshot(const std::vector<std::string>& files, const std::string& workFolder);

enum class ProbeAnswer {
  kOnlyItsBytes,  // the text depends on the bytes of its files only
  kMore,          // it may depend on more
  kUnknown,       // the preprocessor could not be asked
};

struct Probe {
  ProbeAnswer answer = ProbeAnswer::kUnknown;
  // With kOnlyItsBytes: the text the copies give, with the number of the file
  // in place of each name (TextWithFileNumbers); none when it names others.
  std::optional<std::string> text;
};

// Runs the preprocessor on the copies, with a forced header of its own first
// that poisons every name by which a text reaches beyond those bytes: the
// date and time macros and the file's time, the include tests and
// directives, and the dependency pragma. The preprocessor then fails
// wherever it reads such a name outside a skipped group, also where token
// pasting or a macro makes it. The driver's macros are defined in that
// header after the poisoning (as the driver's -D and -U would be, in order),
// so that a macro whose value names one fails as well.
Probe ProbeSnapshot(const PreprocessorProgram& program, const CppSettings& settings,
                    const Snapshot& snapshot);

}  // namespace embrith
