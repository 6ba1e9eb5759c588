/*
 * Keeps the commands as static rows and serves them, with the menu bar's menus and the default
 * toolbars, through functions that build each list once and hand out references to it. BuildTable
 * copies the rows into CommandDef objects, CommandTable owns the resulting vector, and FindCommand
 * indexes it by id. The parts are tied together by plain values: a row names its menu by a name
 * from MenuBarMenus, and a toolbar lists its buttons by command id. The compiler does not check
 * these ties.
 */
#include "ide/core/command_table.h"

#include <map>

namespace obrenta {

namespace {

using R = EnablingRule;
using K = MenuItemKind;

// The fields are filled by position in kRows and passed on by position in BuildTable, where they
// must also match the order of CommandDef. Neighbours of the same type, such as text and menu,
// would swap without a compile error.
struct Row {
  // Has to be unique, since the index in FindCommand keeps the first row of an id and ignores a
  // later one. It must not be 0, which stands for a separator on toolbars.
  int id;
  const char* text;
  // Either empty, for a command that stands in no menu, or exactly a name from MenuBarMenus,
  // without "&". "Find &Next" uses "Edit", while "Next Word" has an empty string here and is
  // reached by its key Ctrl+F3.
  const char* menu;
  bool separatorBefore;
  K kind;
  const char* image;
  // A command may have several keys or none; Undo has both Ctrl+Z and Alt+Back. These are the
  // defaults, in force until the customization holds a list for the same id.
  std::vector<std::string> keys;
  // Not unique: the three pane commands share TogglePane and the four tab group commands share
  // TabGroup, so the id is needed to tell such rows apart.
  const char* handler;
  R rule;
};

// The table itself, in menu order. Handlers with an empty key belong to the
// application, a document, a view or a pane.
// clang-format off
const Row kRows[] = {
    // File
    {ID_FILE_NEW, "&New", "File", false, K::Normal, "wxART_NEW", {"Ctrl+N"}, "", R::Always},
    {ID_FILE_OPEN, "&Open...", "File", false, K::Normal, "wxART_FILE_OPEN", {"Ctrl+O"}, "", R::Always},
    {ID_DOCUMENT_CLOSE, "&Close", "File", false, K::Normal, "", {}, "FileClose", R::Rules},
    {ID_FILE_SAVE, "&Save", "File", true, K::Normal, "wxART_FILE_SAVE", {"Ctrl+S"}, "", R::Rules},
    {ID_DOCUMENT_SAVE_AS, "Save &As...", "File", false, K::Normal, "", {}, "", R::Rules},
    {ID_FILE_SAVE_ALL, "Save A&ll", "File", false, K::Normal, "wxART_FILE_SAVE_AS", {}, "FileSaveAll", R::Always},
    {ID_OPEN_CONTAINING_FOLDER, "Open Containing &Folder", "File", false, K::Normal, "", {}, "", R::Rules},
    {ID_FILE_PRINT_SETUP, "P&rint Setup...", "File", true, K::Normal, "", {}, "FilePrintSetup", R::Always},
    {ID_DOCUMENT_PRINT_PREVIEW, "Print Pre&view", "File", false, K::Normal, "", {}, "", R::Rules},
    {ID_DOCUMENT_PRINT, "&Print...", "File", false, K::Normal, "wxART_PRINT", {"Ctrl+P"}, "", R::Rules},
    {57616, "Recent &Files", "File", true, K::Popup, "", {}, "", R::Handler},
    {32810, "Recent &Projects", "File", false, K::Popup, "", {}, "", R::Handler},
    {57665, "E&xit", "File", true, K::Normal, "", {}, "Exit", R::Always},
    // Edit
    {57643, "&Undo", "Edit", false, K::Normal, "wxART_UNDO", {"Ctrl+Z", "Alt+Back"}, "", R::Handler},
    {57644, "&Redo", "Edit", false, K::Normal, "wxART_REDO", {"Ctrl+Y"}, "", R::Handler},
    {57635, "Cu&t", "Edit", true, K::Normal, "wxART_CUT", {"Ctrl+X", "Shift+Delete"}, "", R::Handler},
    {57634, "&Copy", "Edit", false, K::Normal, "wxART_COPY", {"Ctrl+C", "Ctrl+Insert"}, "", R::Handler},
    {57637, "&Paste", "Edit", false, K::Normal, "wxART_PASTE", {"Ctrl+V", "Shift+Insert"}, "", R::Handler},
    {57632, "&Clear", "Edit", false, K::Normal, "wxART_DELETE", {}, "", R::Handler},
    {57642, "Select &All", "Edit", false, K::Normal, "", {"Ctrl+A"}, "", R::Handler},
    {57636, "&Find...", "Edit", true, K::Normal, "wxART_FIND", {"Ctrl+F"}, "", R::Handler},
    {57641, "R&eplace...", "Edit", false, K::Normal, "wxART_FIND_AND_REPLACE", {"Ctrl+H"}, "", R::Handler},
    {32789, "Find &Next", "Edit", false, K::Normal, "", {"F3"}, "", R::Handler},
    {32790, "Find Pre&vious", "Edit", false, K::Normal, "", {"Shift+F3"}, "", R::Handler},
    {32791, "&Go To Line...", "Edit", false, K::Normal, "wxART_GOTO_LAST", {"Ctrl+G"}, "", R::Handler},
    {ID_AUTO_COMPLETE, "&Auto Complete", "Edit", true, K::Normal, "", {"Ctrl+Space"}, "", R::Handler},
    {ID_SHOW_HINT, "Show &Hint", "Edit", false, K::Normal, "", {"Ctrl+Shift+Space"}, "", R::Handler},
    {32796, "Next Word", "", false, K::Normal, "", {"Ctrl+F3"}, "", R::Handler},
    {32949, "Previous Word", "", false, K::Normal, "", {"Ctrl+Shift+F3"}, "", R::Handler},
    {32804, "Insert/Remove Breakpoint", "", false, K::Normal, "wxART_TICK_MARK", {"F9"}, "", R::Handler},
    {32786, "Decrease Indent", "", false, K::Normal, "wxART_GO_BACK", {}, "", R::Handler},
    {32793, "Increase Indent", "", false, K::Normal, "wxART_GO_FORWARD", {}, "", R::Handler},
    {32788, "Find", "", false, K::Normal, "wxART_FIND", {}, "", R::Handler},
    // View
    {ID_VIEW_PROJECT_EXPLORER, "&Project Explorer", "View", false, K::Check, "wxART_FOLDER", {}, "TogglePane",
     R::PaneToggle},
    {ID_VIEW_OUTPUT, "&Output", "View", false, K::Check, "wxART_REPORT_VIEW", {}, "TogglePane", R::PaneToggle},
    {ID_VIEW_TERMINAL, "T&erminal", "View", false, K::Check, "wxART_EXECUTABLE_FILE", {}, "TogglePane",
     R::PaneToggle},
    {ID_VIEW_TOOLBARS, "&Toolbars", "View", true, K::Popup, "", {}, "", R::Handler},
    {59393, "Status &Bar", "View", false, K::Check, "", {}, "ViewStatusBar", R::Handler},
    {ID_VIEW_FULL_SCREEN, "F&ull Screen", "View", false, K::Normal, "wxART_FULL_SCREEN", {}, "ViewFullScreen",
     R::Always},
    {ID_VIEW_REFRESH, "&Refresh", "View", false, K::Normal, "", {}, "Nothing", R::Always},
    // Project
    {ID_PROJECT_NEW, "&New", "Project", false, K::Normal, "wxART_NEW_DIR", {}, "ProjectNew", R::Always},
    {ID_PROJECT_OPEN, "&Open ...", "Project", false, K::Normal, "wxART_FOLDER_OPEN", {}, "ProjectOpen", R::Always},
    {ID_PROJECT_CLOSE, "&Close", "Project", false, K::Normal, "wxART_CLOSE", {}, "ProjectClose", R::Rules},
    {ID_PROJECT_SAVE, "&Save", "Project", true, K::Normal, "wxART_FILE_SAVE", {}, "ProjectSave", R::Rules},
    {ID_PROJECT_SAVE_AS, "Save &As", "Project", false, K::Normal, "wxART_FILE_SAVE_AS", {}, "ProjectSaveAs",
     R::Rules},
    {ID_PROJECT_ADD_FILE, "A&dd File", "Project", true, K::Normal, "wxART_PLUS", {}, "ProjectAddFile", R::Rules},
    {ID_PROJECT_REMOVE_FILE, "&Remove File", "Project", false, K::Normal, "wxART_MINUS", {}, "ProjectRemoveFile",
     R::Rules},
    // Build
    {ID_CHECK_SYNTAX, "&Check Syntax", "Build", false, K::Normal, "wxART_TICK_MARK", {"Ctrl+F7"}, "", R::Handler},
    {ID_BUILD_ALL, "&Build All", "Build", false, K::Normal, "wxART_EXECUTABLE_FILE", {"F7"}, "BuildAll", R::Rules},
    {ID_SERIAL_PORT, "Serial Port", "Build", true, K::Popup, "wxART_HARDDISK", {}, "", R::Rules},
    {ID_DOWNLOAD, "&Download", "Build", false, K::Normal, "wxART_GO_DOWN", {"Shift+F5"}, "Download", R::Rules},
    {ID_GO, "Go", "", false, K::Normal, "wxART_GO_FORWARD", {"F5"}, "Go", R::Rules},
    // Tools
    {ID_TOOLS_USER_PLACEHOLDER, "<User defined tools>", "Tools", false, K::ToolList, "", {}, "",
     R::Always},
    {ID_VIEW_CUSTOMIZE, "&Customize...", "Tools", true, K::Normal, "", {}, "ViewCustomize", R::Always},
    // Window
    {ID_TAB_NEW_HORIZONTAL, "New &Horizontal Tab Group", "Window", false, K::Normal, "", {}, "TabGroup",
     R::Handler},
    {ID_TAB_NEW_VERTICAL, "New &Vertical Tab Group", "Window", false, K::Normal, "", {}, "TabGroup", R::Handler},
    {ID_TAB_MOVE_NEXT, "Move to &Next Tab Group", "Window", false, K::Normal, "", {}, "TabGroup", R::Handler},
    {ID_TAB_MOVE_PREVIOUS, "Move to &Previous Tab Group", "Window", false, K::Normal, "", {}, "TabGroup",
     R::Handler},
    {ID_WINDOW_CLOSE_ALL, "Close &All Documents...", "Window", true, K::Normal, "", {}, "WindowCloseAll",
     R::Rules},
    {ID_WINDOW_MANAGER, "&Windows...", "Window", false, K::Normal, "", {}, "WindowManager", R::Always},
    {ID_MDI_TABBED_DOCUMENT, "&Tabbed Document", "", false, K::Check, "", {}, "TabbedDocument", R::Always},
    {ID_TAB_CANCEL, "&Cancel", "", false, K::Normal, "", {}, "Nothing", R::Always},
    // Help
    {57670, "&Help", "Help", false, K::Normal, "wxART_HELP_BOOK", {"F1"}, "Help", R::Always},
    {ID_HELP_WELCOME, "&Welcome", "Help", false, K::Normal, "", {}, "HelpWelcome", R::Always},
    {ID_KEYBOARD_MAP, "&Keyboard Map...", "Help", false, K::Normal, "", {}, "HelpKeyboardMap", R::Always},
    {ID_APP_ABOUT, "&About Pelmora IDE...", "Help", true, K::Normal, "wxART_HELP", {}, "", R::Always},
    // Keys without a menu item
    {ID_NEXT_PANE, "Next Pane", "", false, K::Normal, "", {"F6"}, "NextPane", R::Always},
    {ID_PREV_PANE, "Previous Pane", "", false, K::Normal, "", {"Shift+F6"}, "PreviousPane", R::Always},
    {ID_KEY_F2, "F2", "", false, K::Normal, "", {"F2"}, "", R::None},
    {ID_KEY_SHIFT_F2, "Shift+F2", "", false, K::Normal, "", {"Shift+F2"}, "", R::None},
    {ID_KEY_CTRL_F2, "Ctrl+F2", "", false, K::Normal, "", {"Ctrl+F2"}, "", R::None},
    // Pane commands
    {ID_EXPLORER_OPEN_FILE, "&Open File", "", false, K::Normal, "", {}, "", R::Rules},
    {ID_EXPLORER_COMPILE, "&Compile", "", false, K::Normal, "", {}, "", R::Rules},
    {ID_GOTO_ERROR, "&Go To Error/Tag", "", false, K::Normal, "", {}, "", R::Always},
    {ID_TERMINAL_CONNECT, "Connect", "", false, K::Normal, "", {}, "", R::Rules},
    {ID_TERMINAL_DISCONNECT, "Disconnect", "", false, K::Normal, "", {}, "", R::Rules},
    {ID_TERMINAL_SPEED, "Speed", "", false, K::Normal, "", {}, "", R::Rules},
    {ID_TERMINAL_ECHO, "Toggle Echo", "", false, K::Normal, "", {}, "", R::Always},
};
// clang-format on

std::vector<CommandDef> BuildTable() {
  std::vector<CommandDef> table;
  // Each const char* becomes a std::string here, so a row must use "" and not a null pointer for
  // an absent menu, image or handler.
  for (const Row& row : kRows)
    table.push_back({row.id, row.text, row.menu, row.separatorBefore, row.kind, row.image, row.keys,
                     row.handler, row.rule});
  return table;
}

}  // namespace

const std::vector<CommandDef>& CommandTable() {
  // Built on the first call and not changed afterwards, which lets FindCommand hand out pointers
  // to the elements. The first call has to come after this file's static initialization, because
  // the key lists in kRows are vectors that are filled at that time.
  static const std::vector<CommandDef> table = BuildTable();
  return table;
}

const CommandDef* FindCommand(int id) {
  // The lambda runs once and calls CommandTable itself, so the table is complete before the index
  // points into it and is destroyed after it. The map holds addresses of the table's elements, not
  // copies.
  static const std::map<int, const CommandDef*> index = [] {
    std::map<int, const CommandDef*> map;
    for (const CommandDef& command : CommandTable()) map.emplace(command.id, &command);
    return map;
  }();
  auto it = index.find(id);
  // An unknown id gives null, for example the user tool ids 32887 to 32896, which have no rows, so
  // callers must test the result before using it.
  return it == index.end() ? nullptr : it->second;
}

const std::vector<MenuDef>& MenuBarMenus() {
  // The name is an identifier: rows refer to it, and the customization builds settings keys from
  // it, such as "MenuFileCommands" for File. After a change of name, commands saved under the old
  // key would no longer be read.
  static const std::vector<MenuDef> menus = {
      {"File", "&File"},   {"Edit", "&Edit"},   {"View", "&View"},     {"Project", "&Project"},
      {"Build", "&Build"}, {"Tools", "&Tools"}, {"Window", "&Window"}, {"Help", "&Help"},
  };
  return menus;
}

const std::vector<ToolbarDef>& DefaultToolbars() {
  // Buttons are ids from the table with 0 between groups: the Build toolbar reads Check Syntax
  // (32772), Build All (32771), a separator, Serial Port (33000) and Download (32774). A button
  // without a row would drop out once the toolbars are saved and loaded again.
  static const std::vector<ToolbarDef> toolbars = {
      {ID_TOOLBAR_STANDARD, "Standard", {57600, 57601, 57603, 32828, 0, 57635, 57634,
                                         57637, 0,     57643, 57644, 0, 32910, 32773,
                                         0,     32788, 0,     57607, 0, 57664}},
      {ID_TOOLBAR_BUILD, "Build", {32772, 32771, 0, 33000, 32774}},
      {ID_TOOLBAR_EDIT, "Edit", {32786, 32793, 0, 57636, 57641}},
  };
  return toolbars;
}

std::string PlainCommandText(std::string_view text) {
  std::string plain;
  for (char c : text)
    if (c != '&') plain += c;
  // The "&" signs are already gone, so "Save &As..." arrives as "Save As..." and leaves as "Save
  // As". The length test comes first so that size() - 3 cannot wrap around for a shorter text; a
  // text of just "..." is kept rather than emptied.
  if (plain.size() > 3 && plain.compare(plain.size() - 3, 3, "...") == 0)
    plain.resize(plain.size() - 3);
  return plain;
}

}  // namespace obrenta
