// Test harness that builds small programs the way the driver does and runs
// them in the simulator: compile each source into one compilation state, link,
// wrap the image into a flash image and run Drovin over it.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct BuildResult {
  std::vector<int> fileResults;      // Compile_File result of each source
  int linkResult = 0;                // Merge_Link result (not run when a file failed)
  std::string diagnostics;           // everything written to standard error
  std::vector<unsigned char> image;  // the linked image, empty when none was written
  std::string debugLines;            // output.kdbg, empty when none was written
  bool ok() const;
};

// Compiles the given preprocessed sources (text of each file) in link mode and
// links them. When withRuntime is set, the toolkit's lib/crt.c (which calls
// main) is compiled first and every source is preceded by the library
// declarations of sys/vm_stdinc.h, as the driver arranges.
BuildResult BuildProgram(const std::vector<std::string>& sources, bool withRuntime = true);

// The flash image the simulator loads: erased flash up to 0x20000, then the image.
std::vector<unsigned char> FlashImage(const std::vector<unsigned char>& image);

// Runs Drovin over a flash image with the given standard input; returns what
// it printed on standard output.
std::string RunSimulator(const std::vector<unsigned char>& flash, const std::string& input = "");

// The part of Drovin's output that the program printed: between the running
// banner and the end banner.
std::string ProgramOutput(const std::string& simulatorOutput);

// BuildProgram, then run it; returns the program's output, or the diagnostics
// prefixed by "BUILD FAILED:\n" when the build failed.
std::string CompileAndRun(const std::vector<std::string>& sources, const std::string& input = "");

// Text of a file of the source tree or of the toolkit folder.
std::string ReadTextFile(const std::string& path);

}  // namespace testing_support
