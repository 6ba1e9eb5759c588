// What the whole-build benchmarks share: running one command as the user
// would, with its times and those of its children, in a private world.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bench {

struct Timing {
  double wall = 0;  // seconds
  double cpu = 0;   // user + system seconds of the process and its children
};

// One command: its argv, its folder and its environment.
struct Command {
  std::vector<std::string> args;
  std::string folder;
  std::vector<std::string> env;
};

// Runs the command with standard output and error thrown away; its times when
// it exited with 0.
std::optional<Timing> Run(const Command& command);

// Our environment with a private TMPDIR and HOME below `root` (made here) and
// XDG_CACHE_HOME set to `cache`.
std::vector<std::string> PrivateEnvironment(const std::filesystem::path& root,
                                            const std::string& cache);

double Median(std::vector<double> values);

// Prints the usage text and exits with 2.
[[noreturn]] void Usage(const char* usage);

// The "--name value" pairs of the command line, each name one of `names`;
// anything else gets the usage text.
std::map<std::string, std::string> OptionValues(int argc, char** argv,
                                                const std::vector<std::string>& names,
                                                const char* usage);

}  // namespace bench
