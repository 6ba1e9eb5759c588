// The user tools of the Tools menu: up to ten programs the user names, each
// with arguments and an initial folder in which $(...) names stand for the
// active document's path and for two system folders. A tool always runs as an
// argv; a name expands inside its own argument and never splits it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ide/core/settings.h"
#include "ide/core/tool_run.h"

namespace obrenta {

struct UserTool {
  std::string name;           // the menu text, with its "&" mnemonic
  std::string command;        // program path or name (searched on PATH)
  std::string arguments;      // words separated by blanks; "..." keeps blanks
  std::string initialFolder;  // empty: the environment's current folder
  bool operator==(const UserTool&) const = default;
};

// The product's home page.
extern const char kProductWebAddress[];

// What the argument and initial-folder menus insert, with their menu texts.
struct ToolMacro {
  const char* menuText;
  const char* text;
};
const std::vector<ToolMacro>& ArgumentMacros();
const std::vector<ToolMacro>& FolderMacros();

// Where the two system folders point on this platform.
constexpr const char kWindowsDirectory[] = "/usr";
constexpr const char kSystemDirectory[] = "/usr/bin";

// Replaces $(ItemPath), $(ItemFilename), $(ItemExtension), $(ItemDirectory),
// $(WindowsDirectory) and $(SystemDirectory); other text stays as it is. The
// item names give empty text when no document is active (itemPath empty).
std::string ExpandToolMacros(std::string_view text, std::string_view itemPath);
// The words of an argument line: blanks separate words, double quotes group
// blanks into a word and are removed.
std::vector<std::string> SplitToolArguments(std::string_view arguments);
// The argv and folder of a tool for the active document.
ToolCommand UserToolCommand(const UserTool& tool, std::string_view itemPath);

// The four tools made when the list is empty: the speech-synthesis program
// (its folder value given), the speech compiler (the open command of its file
// type given), the file manager and the product's home page.
std::vector<UserTool> DefaultUserTools(std::string_view tonewrightFolder,
                                       std::string_view k2srOpenCommand);

// The tools in the workspace settings; at most ten are kept.
std::vector<UserTool> LoadUserTools(const ISettings& settings);
void SaveUserTools(ISettings& settings, const std::vector<UserTool>& tools);
// The tools at start: the saved ones, or the four default tools (then saved)
// when the list is empty, at the first start or after the user deleted all.
std::vector<UserTool> UserToolsAtStart(ISettings& settings);

}  // namespace obrenta
