/*
 * Picks a terminal from a fixed, ordered table and puts its run option between the terminal's name
 * and the command to run.
 */
#include "ide/core/terminal_programs.h"

#include "platform/process.h"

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
  // The pointer returned leads into the static table, so it outlives this call and the caller does
  // not own it.
  for (const TerminalProgram& terminal : KnownTerminals())
    if (isInstalled(terminal.name)) return &terminal;
  return nullptr;
}

bool IsProgramOnPath(std::string_view name) {
  return !pelmora::FindProgramInPath(std::string(name)).empty();
}

std::vector<std::string> TerminalArgv(const TerminalProgram& terminal,
                                      const std::vector<std::string>& argv) {
  // The command's arguments stay separate elements, so one with a space needs no quoting: xterm
  // with {sim, a b} gives {xterm, -e, sim, a b}.
  std::vector<std::string> result{terminal.name};
  result.insert(result.end(), terminal.runOption.begin(), terminal.runOption.end());
  result.insert(result.end(), argv.begin(), argv.end());
  return result;
}

std::string NoTerminalMessage() {
  std::string names;
  // The names come from the table that is searched, so the message follows a change to it.
  for (const TerminalProgram& terminal : KnownTerminals())
    names += (names.empty() ? "" : ", ") + terminal.name;
  return "The simulator needs a terminal window, but no terminal program was found on the "
         "search path (" +
         names + "). Install one of them to run the program with Go.";
}

}  // namespace obrenta
