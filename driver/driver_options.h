// The driver's option table.
#pragma once

#include "driver/option_parser.h"

namespace driver {

enum DriverOption {
  kOptHelp = 0,
  kOptOutput = 1,
  kOptInclude = 2,
  kOptDefine = 3,
  kOptUndefine = 4,
  kOptNoStdInc = 5,
  kOptVerbose = 6,
  kOptCompileOnly = 7,
  kOptKeep = 8,
  kOptDependencies = 11,
  kOptResource = 12,
};

// Parsed with exact matching and short arguments. A leading slash is not read
// as a dash: here it begins a full path, which the development environment
// passes to -c and -L and as input files.
constexpr int kDriverParserFlags = kOptExactOnly | kOptShortArgs | kOptNoSlash;

extern const OptionEntry DriverOptionTable[];

// The usage text that -? and --help print.
extern const char kDriverUsage[];

}  // namespace driver
