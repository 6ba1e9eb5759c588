// Which commands of the main frame, the Project Explorer, the editor and the
// terminal are enabled, as a pure function of the environment's state.
#pragma once

#include <optional>
#include <string>

namespace obrenta {

// Command identifiers of the environment's menus, toolbars and accelerators.
enum CommandId : int {
  ID_FILE_NEW = 57600,
  ID_FILE_OPEN = 57601,
  ID_DOCUMENT_CLOSE = 57602,
  ID_FILE_SAVE = 57603,
  ID_DOCUMENT_SAVE_AS = 57604,
  ID_FILE_PRINT_SETUP = 57606,
  ID_DOCUMENT_PRINT = 57607,
  ID_DOCUMENT_PRINT_PREVIEW = 57609,
  ID_APP_ABOUT = 57664,
  ID_BUILD_ALL = 32771,
  ID_CHECK_SYNTAX = 32772,
  ID_VIEW_TERMINAL = 32773,
  ID_DOWNLOAD = 32774,
  ID_GO = 32775,
  ID_SHOW_HINT = 32799,
  ID_FILE_SAVE_ALL = 32828,
  ID_KEYBOARD_MAP = 32830,
  ID_TAB_CANCEL = 32834,
  ID_MDI_TABBED_DOCUMENT = 32839,
  ID_GOTO_ERROR = 32860,
  ID_PROJECT_ADD_FILE = 32861,
  ID_PROJECT_CLOSE = 32862,
  ID_PROJECT_NEW = 32863,
  ID_PROJECT_OPEN = 32864,
  ID_PROJECT_REMOVE_FILE = 32865,
  ID_PROJECT_SAVE = 32866,
  ID_PROJECT_SAVE_AS = 32867,
  ID_EXPLORER_COMPILE = 32873,
  ID_EXPLORER_OPEN_FILE = 32874,
  ID_VIEW_CUSTOMIZE = 32901,
  ID_VIEW_PROJECT_EXPLORER = 32906,
  ID_VIEW_FULL_SCREEN = 32908,
  ID_VIEW_OUTPUT = 32910,
  ID_VIEW_REFRESH = 32912,
  ID_WINDOW_CLOSE_ALL = 32928,
  ID_WINDOW_MANAGER = 32929,
  ID_OPEN_CONTAINING_FOLDER = 32935,
  ID_TERMINAL_CONNECT = 32939,
  ID_TERMINAL_DISCONNECT = 32940,
  ID_TERMINAL_SPEED = 32941,
  ID_TERMINAL_ECHO = 32944,
  ID_AUTO_COMPLETE = 32950,
  ID_HELP_WELCOME = 32952,
  ID_SERIAL_PORT = 33000,
  ID_SERIAL_PORT_FIRST = 33001,
  ID_SERIAL_PORT_LAST = 33255,
};

// What the Project Explorer's tree has selected.
enum class ExplorerSelection { None, Root, Group, File };

struct EnablingState {
  bool projectOpen = false;
  bool buildRunning = false;  // of the open project
  bool syntaxCheckRunning = false;
  bool downloadRunning = false;
  bool tagsFileExists = false;  // the open project's tags file
  int openDocumentCount = 0;
  bool activeDocument = false;  // an MDI document is active
  bool activeDocumentModified = false;
  bool activeDocumentInProject = false;  // its file belongs to the open project
  bool focusInExplorer = false;          // the keyboard focus is in the Project Explorer
  ExplorerSelection explorerSelection = ExplorerSelection::None;
  std::string explorerSelectedPath;  // the selected file's path
  int portCount = 0;
  bool terminalConnected = false;
};

// Whether the command is enabled; none for commands whose state the class
// library or another handler decides.
std::optional<bool> IsCommandEnabled(int command, const EnablingState& state);

}  // namespace obrenta
