/*
 * Prints the loader's messages through PrintFlushed: errors to standard error, progress to
 * standard output. Error texts are looked up by code, and the code is handed back so that callers
 * can report and return in one statement.
 */
#include "loader/loader_output.h"

#include <cstdarg>
#include <cstdio>

#include "platform/print.h"

namespace quarlet {

namespace {

// The position in this table is the LoaderError number, so both must change together. Callers must
// pass arguments that fit the placeholders in type and order: entry 6 takes the line number, then
// the path.
const char* const LoaderErrorTable[] = {
    "",
    "Error: unknown command line argument (%s)\n",
    "Error: unexpected command option (%s)\n",
    "Error: missing command option { -p | -b }\n",
    "Error: cannot open response file (%s)\n",
    "Error: cannot open input file (%s)\n",
    "Error: unexpected format at line %d in input file (%s)\n",
    "Error: invalid checksum at line %d in input file (%s)\n",
    "Error: out of available memory at line %d in file (%s)\n",
    "Error: crossing segment boundary at line %d in file (%s)\n",
    "Error: cannot open target device (%s)\n",
    "Error: cannot enter bootloader\n",
    "Error: high speed failed\n",
    "Error: unknown target device\n",
    "Error: unknown target flash\n",
    "Error: failed erasing sector\n",
    "Error: failed programming block\n",
    "Error: failed verifying block\n",
    "Error: firmware version mismatch (found %X.%02X, expected %X.%02X)\n",
};

constexpr int kErrorCount = sizeof(LoaderErrorTable) / sizeof(LoaderErrorTable[0]);

}  // namespace

int ReportLoaderError(int code, ...) {
  // Code 0 and codes past the table print nothing.
  if (code <= 0 || code >= kErrorCount) return code;
  va_list args;
  va_start(args, code);
  pelmora::PrintFlushed(stderr, LoaderErrorTable[code], args);
  va_end(args);
  return code;
}

void PrintProgress(const char* format, ...) {
  va_list args;
  va_start(args, format);
  pelmora::PrintFlushed(stdout, format, args);
  va_end(args);
}

}  // namespace quarlet
