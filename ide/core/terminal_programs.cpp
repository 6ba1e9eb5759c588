#include "ide/core/terminal_programs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace obrenta {

const std::vector<TerminalProgram>& KnownTerminals() {
  // Each one's form of "run this argv": gnome-terminal takes it after "--",
  // xfce4-terminal after "-x" (its "-e" wants one string to split).
  static const std::vector<TerminalProgram> terminals = {
      {"x-terminal-emulator", {"-e"}}, {"gnome-terminal", {"--"}}, {"konsole", {"-e"}},
      {"xfce4-terminal", {"-x"}},      {"xterm", {"-e"}},
  };
  return terminals;
}

const TerminalProgram* FindTerminal(const std::function<bool(const std::string&)>& isInstalled) {
  for (const TerminalProgram& terminal : KnownTerminals())
    if (isInstalled(terminal.name)) return &terminal;
  return nullptr;
}

bool IsProgramOnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    size_t colon = folders.find(':');
    std::string folder(folders.substr(0, colon));
    std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + std::string(name);
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return true;
    if (colon == std::string_view::npos) return false;
    folders.remove_prefix(colon + 1);
  }
}

std::vector<std::string> TerminalArgv(const TerminalProgram& terminal,
                                      const std::vector<std::string>& argv) {
  std::vector<std::string> result{terminal.name};
  result.insert(result.end(), terminal.runOption.begin(), terminal.runOption.end());
  result.insert(result.end(), argv.begin(), argv.end());
  return result;
}

std::string NoTerminalMessage() {
  std::string names;
  for (const TerminalProgram& terminal : KnownTerminals())
    names += (names.empty() ? "" : ", ") + terminal.name;
  return "The simulator needs a terminal window, but no terminal program was found on the "
         "search path (" +
         names + "). Install one of them to run the program with Go.";
}

}  // namespace obrenta
