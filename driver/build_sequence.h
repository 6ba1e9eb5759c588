// The driver's build: preprocess and compile every input into one
// compilation, then link and build the flash image.
#pragma once

#include <string>

#include "driver/file_glob.h"

namespace driver {

struct DriverSettings {
  bool verboseMode = false;       // -v
  bool compileOnly = false;       // -c
  bool dependencyMode = false;    // -L
  bool keepPreprocessed = false;  // -p
  std::string outputPath;         // -o, the last one wins
  CFileGlob inputs{kGlobKeepNoMatch | kGlobNoDotFolders};
  int firstUserFile = 0;  // 1 when the run-time source comes first
  int resourceFiles = 0;  // -r files handed to the resource builder
};

// Runs the build from Compile_Init to Compile_Exit; the error total.
long RunBuild(DriverSettings& settings);

}  // namespace driver
