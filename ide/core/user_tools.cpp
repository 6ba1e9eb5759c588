/*
 * Turns a stored user tool into an argv with a working folder, and keeps the list of tools in the
 * workspace settings. UserToolCommand cuts the argument line into words first and expands the
 * $(...) names afterwards, so a document path with blanks stays one argument. The list is stored
 * as a count and keys numbered from 1, and both loading and saving stop at kMaxUserTools.
 * UserToolsAtStart joins the two halves: it loads, and when nothing comes back it builds the
 * default tools and saves them.
 */
#include "ide/core/user_tools.h"

#include "ide/core/command_table.h"
#include "ide/core/project_paths.h"
#include "ide/core/startup.h"

namespace obrenta {

const char kProductWebAddress[] = "https://www.brevane.example/pelmora";

namespace {

// The folder part of a path (without the final "/"), the name and the extension.
struct PathParts {
  std::string folder, name, extension;
};

PathParts SplitPath(std::string_view path) {
  PathParts parts;
  size_t slash = path.rfind('/');
  std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // For "/a.c" the slash is at 0, so one character is kept and the folder is "/"; "/x/a.c" has its
  // last slash at 2 and gives "/x". Without a slash the folder stays empty.
  if (slash != std::string_view::npos)
    parts.folder = std::string(path.substr(0, slash == 0 ? 1 : slash));
  parts.name = std::string(BaseName(file));
  parts.extension = GetFileExtension(file);
  return parts;
}

}  // namespace

const std::vector<ToolMacro>& ArgumentMacros() {
  static const std::vector<ToolMacro> macros = {{"Item Path", "$(ItemPath)"},
                                                {"Item Filename", "$(ItemFilename)"},
                                                {"Item Extension", "$(ItemExtension)"}};
  return macros;
}

const std::vector<ToolMacro>& FolderMacros() {
  static const std::vector<ToolMacro> macros = {{"Item Directory", "$(ItemDirectory)"},
                                                {"Windows Directory", "$(WindowsDirectory)"},
                                                {"System Directory", "$(SystemDirectory)"}};
  return macros;
}

std::string ExpandToolMacros(std::string_view text, std::string_view itemPath) {
  PathParts parts = SplitPath(itemPath);
  // The order of the entries does not matter: each name ends at its only ")", so none is the start
  // of another.
  const std::pair<std::string_view, std::string> values[] = {
      {"$(ItemPath)", std::string(itemPath)},     {"$(ItemFilename)", parts.name},
      {"$(ItemExtension)", parts.extension},      {"$(ItemDirectory)", parts.folder},
      {"$(WindowsDirectory)", kWindowsDirectory}, {"$(SystemDirectory)", kSystemDirectory},
  };
  std::string result;
  size_t i = 0;
  while (i < text.size()) {
    bool replaced = false;
    if (text[i] == '$')
      for (const auto& [name, value] : values)
        if (text.substr(i, name.size()) == name) {
          // The value goes to the result and the scan goes on behind the name in the text, so a
          // "$(" inside a document path is not expanded again.
          result += value;
          i += name.size();
          replaced = true;
          break;
        }
    // A "$" that starts no known name is copied like any other character.
    if (!replaced) result += text[i++];
  }
  return result;
}

// Quotes only switch grouping on and off and do not end a word: a"b c"d gives the single word ab
// cd. A quote that is not closed groups up to the end of the line.
std::vector<std::string> SplitToolArguments(std::string_view arguments) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  for (char c : arguments) {
    if (c == '"') {
      quoted = !quoted;
      // Set by the quote itself, so that "" yields an empty argument instead of nothing.
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) words.push_back(std::move(word));
      // A moved-from string has unspecified content, so it must be cleared before the next word.
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

ToolCommand UserToolCommand(const UserTool& tool, std::string_view itemPath) {
  ToolCommand command;
  // The command is expanded but not split, so a program path with blanks needs no quotes.
  command.argv.push_back(ExpandToolMacros(tool.command, itemPath));
  for (const std::string& word : SplitToolArguments(tool.arguments))
    command.argv.push_back(ExpandToolMacros(word, itemPath));
  command.workingFolder = ExpandToolMacros(tool.initialFolder, itemPath);
  return command;
}

std::vector<UserTool> DefaultUserTools(std::string_view tonewrightFolder,
                                       std::string_view k2srOpenCommand) {
  return {
      {"&Tonewright4", Tonewright4Command(tonewrightFolder), "", ""},
      {"Quick&K2SR", K2srCommand(k2srOpenCommand), "", ""},
      // The desktop's file manager opens the folder it is given.
      {"&Windows Explorer", "xdg-open", ".", ""},
      // A web address opens in the desktop's browser.
      {"Pelmora On-&Line", "xdg-open", kProductWebAddress, ""},
  };
}

std::vector<UserTool> LoadUserTools(const ISettings& settings) {
  std::vector<UserTool> tools;
  int count = settings.GetInt(kWorkspace, "UserToolCount", 0);
  // The second limit holds whatever count the settings contain; a count of zero or less gives an
  // empty list.
  for (int i = 1; i <= count && i <= kMaxUserTools; ++i)
    tools.push_back(
        {settings.GetString(kWorkspace, NumberedKey("UserTool", i, "Name"), ""),
         settings.GetString(kWorkspace, NumberedKey("UserTool", i, "Command"), ""),
         settings.GetString(kWorkspace, NumberedKey("UserTool", i, "Arguments"), ""),
         settings.GetString(kWorkspace, NumberedKey("UserTool", i, "InitialFolder"), "")});
  return tools;
}

void SaveUserTools(ISettings& settings, const std::vector<UserTool>& tools) {
  int count = 0;
  for (const UserTool& tool : tools) {
    if (count == kMaxUserTools) break;
    ++count;
    settings.SetString(kWorkspace, NumberedKey("UserTool", count, "Name"), tool.name);
    settings.SetString(kWorkspace, NumberedKey("UserTool", count, "Command"), tool.command);
    settings.SetString(kWorkspace, NumberedKey("UserTool", count, "Arguments"), tool.arguments);
    settings.SetString(kWorkspace, NumberedKey("UserTool", count, "InitialFolder"),
                       tool.initialFolder);
  }
  // Keys of a longer, earlier list are not removed; the count hides them, because LoadUserTools
  // reads no number above it.
  settings.SetInt(kWorkspace, "UserToolCount", count);
}

std::vector<UserTool> UserToolsAtStart(ISettings& settings) {
  std::vector<UserTool> tools = LoadUserTools(settings);
  if (tools.empty()) {
    // The two speech tools' registry entries do not exist on this platform.
    tools = DefaultUserTools("", "");
    SaveUserTools(settings, tools);
  }
  return tools;
}

}  // namespace obrenta
