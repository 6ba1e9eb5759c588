// Whether a preprocessed text can depend on more than the bytes of its
// input and forced headers, as the preprocessor itself finds.
#pragma once

#include <string>

#include "preprocessor/cpp_runner.h"

namespace embrith {

// Runs the preprocessor once more on the input, its text thrown away, with a
// forced header of its own first that poisons every name by which a text
// reaches beyond those bytes: the date and time macros and the file's time,
// the include tests and directives, and the dependency pragma. The
// preprocessor then fails wherever it reads such a name outside a skipped
// group, also where token pasting or a macro makes it. The driver's macros
// are defined in that header after the poisoning (as the driver's -D and -U
// would be, in order), so that a macro whose value names one fails as well.
// True when the run succeeds: the text depends on those bytes only. The
// header is written in `workFolder`, which is private to the process.
bool DependsOnItsFilesOnly(const PreprocessorProgram& program, const CppSettings& settings,
                           const std::string& input, const std::string& workFolder);

}  // namespace embrith
