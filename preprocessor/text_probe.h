// Whether a preprocessed text can depend on more than the bytes of its
// input and forced headers, as the preprocessor itself finds, and the text
// those bytes give.
#pragma once

#include <string>

#include "preprocessor/cpp_runner.h"
#include "preprocessor/line_markers.h"
#include "preprocessor/text_cache.h"

namespace embrith {

enum class ProbeAnswer {
  kOnlyItsBytes,  // the text depends on the bytes of its files only
  kMore,          // it may depend on more, or the run printed something
  kUnknown,       // the preprocessor could not be asked
};

struct Probe {
  ProbeAnswer answer = ProbeAnswer::kUnknown;
  // With kOnlyItsBytes: the text of the key's bytes, exactly as the build's
  // own run on the files would make it (their names in its line markers and
  // in __FILE__).
  ConvertedText text;
};

// Runs the preprocessor once on private copies of the bytes the key covers,
// in a folder of `workFolder`, with the build's own arguments and a forced
// header of its own first that poisons every name by which a text reaches
// beyond those bytes: the date and time macros and the file's time, the
// include tests and directives, and the dependency pragma. The preprocessor
// then fails wherever it reads such a name outside a skipped group, also
// where token pasting or a macro makes it. The driver's macros are given as
// the build gives them, on the command line, and so are defined before the
// poisoning: one that holds such a name gives kMore. A run that prints
// anything, or whose line markers name another file, gives kMore; one that
// did not even read the poisoning header gives kUnknown.
Probe ProbeCopies(const PreprocessorProgram& program, const CppSettings& settings,
                  const TextKey& key, const std::string& workFolder);

// Whether the key's bytes name another file to read (an include directive
// or test, as a whole word anywhere): the preprocessor would look for it
// beside the file itself, where the copies have no neighbours.
bool MayReadOtherFiles(const TextKey& key);

}  // namespace embrith
