// The driver's build: preprocess and compile every input into one
// compilation, then link and build the flash image.
#pragma once

#include <string>
#include <vector>

#include "driver/file_glob.h"

namespace driver {

struct DriverSettings {
  bool verboseMode = false;       // -v
  bool compileOnly = false;       // -c
  bool dependencyMode = false;    // -L
  bool keepPreprocessed = false;  // -p
  std::string outputPath;         // -o, the last one wins
  std::string dependencyList;     // -L
  std::string forcedHeader;       // read before every source
  CFileGlob inputs{kGlobKeepNoMatch | kGlobNoDotFolders};
  int firstUserFile = 0;                   // 1 when the run-time source comes first
  std::vector<std::string> resourceFiles;  // -r files handed to the resource builder
  std::vector<std::string> responseFiles;  // the @files the command line took its words from
};

// Runs the build from Compile_Init to Compile_Exit; the error total.
long RunBuild(DriverSettings& settings);

}  // namespace driver
