// Go opens the simulator in the first terminal program found, each told in
// its own form to run a command; without one the user is told.
#include "ide/core/terminal_programs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/user_files.h"
#include "test_support/scratch_folder.h"

namespace obrenta {
namespace {

TEST(TerminalPrograms, TheFirstInstalledOneIsUsed) {
  std::set<std::string> installed;
  auto find = [&] {
    const TerminalProgram* found =
        FindTerminal([&](const std::string& name) { return installed.count(name) > 0; });
    return found ? found->name : std::string("none");
  };
  EXPECT_EQ(find(), "none");
  installed = {"xterm", "konsole"};
  EXPECT_EQ(find(), "konsole");
  installed.insert("x-terminal-emulator");
  EXPECT_EQ(find(), "x-terminal-emulator");
}

// Found on the search path: executable files only, in any folder of PATH.
TEST(TerminalPrograms, FoundOnTheSearchPath) {
  pelmora::test::ScratchFolder first, second;
  ::chmod(second.Write("xterm", "#!/bin/sh\n").c_str(), 0755);
  second.Write("konsole", "not executable\n");
  ::mkdir(first.File("gnome-terminal").c_str(), 0755);  // a folder, not a program
  std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (first.Path() + ":" + second.Path()).c_str(), 1);
  const TerminalProgram* found = FindTerminal(IsProgramOnPath);
  bool gnome = IsProgramOnPath("gnome-terminal");
  ::setenv("PATH", saved.c_str(), 1);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->name, "xterm");
  EXPECT_FALSE(gnome);
}

TEST(TerminalPrograms, WithoutOneTheMessageNamesThemAll) {
  std::string message = NoTerminalMessage();
  for (const TerminalProgram& terminal : KnownTerminals())
    EXPECT_NE(message.find(terminal.name), std::string::npos) << terminal.name;
  EXPECT_NE(message.find("terminal"), std::string::npos);
}

// A fresh machine set up by the dependency script has a terminal for Go
// and the xdg-open that two of the default user tools call.
TEST(TerminalPrograms, TheDependencyScriptInstallsOneOfThem) {
  std::string script;
  ASSERT_TRUE(pelmora::ReadFileWhole(PELMORA_SOURCE_DIR "/scripts/install-deps.sh", script));
  size_t start = script.find("PACKAGES=(");
  ASSERT_NE(start, std::string::npos);
  std::istringstream list(script.substr(start + 10, script.find(')', start) - start - 10));
  std::set<std::string> packages{std::istream_iterator<std::string>(list), {}};
  EXPECT_TRUE(packages.count("xdg-utils"));
  EXPECT_TRUE(std::any_of(KnownTerminals().begin(), KnownTerminals().end(),
                          [&](const TerminalProgram& t) { return packages.count(t.name) > 0; }));
}

}  // namespace
}  // namespace obrenta
