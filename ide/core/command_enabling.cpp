/*
 * Decides from a snapshot of the environment's state whether a command is available. It changes
 * nothing and remembers nothing, so equal snapshots give equal answers. The answer has three
 * values: true, false, or none for a command that has no rule here.
 */
#include "ide/core/command_enabling.h"

#include "ide/core/project_paths.h"
#include "ide/core/text_util.h"

namespace obrenta {

namespace {

// Any one of the three runs is enough to block building and downloading. The syntax check has a
// looser rule of its own below.
bool AnyProjectRunBlocksBuild(const EnablingState& s) {
  return s.buildRunning || s.syntaxCheckRunning || s.downloadRunning;
}

// The selected explorer item is a ".c" or ".h" file (any case).
bool ExplorerSourceSelected(const EnablingState& s) {
  // The path counts only while a file is selected, so a root or other item is refused whatever its
  // path says.
  if (s.explorerSelection != ExplorerSelection::File) return false;
  std::string extension = GetFileExtension(s.explorerSelectedPath);
  return EqualNoCase(extension, ".c") || EqualNoCase(extension, ".h");
}

}  // namespace

std::optional<bool> IsCommandEnabled(int command, const EnablingState& s) {
  // The port commands are a range of ids, tested here because the switch lists single ones.
  if (command >= ID_SERIAL_PORT_FIRST && command <= ID_SERIAL_PORT_LAST) return true;
  switch (command) {
    case ID_PROJECT_NEW:
    case ID_PROJECT_OPEN:
    case ID_FILE_SAVE_ALL:
    case ID_TAB_CANCEL:
    case ID_MDI_TABBED_DOCUMENT:
    case ID_KEYBOARD_MAP:
    case ID_VIEW_CUSTOMIZE:
    case ID_VIEW_FULL_SCREEN:
    case ID_WINDOW_MANAGER:
    case ID_HELP_WELCOME:
    case ID_VIEW_PROJECT_EXPLORER:
    case ID_VIEW_OUTPUT:
    case ID_VIEW_TERMINAL:
    case ID_VIEW_REFRESH:
    case ID_GOTO_ERROR:
    case ID_TERMINAL_ECHO:
    case ID_FILE_NEW:
    case ID_FILE_OPEN:
    case ID_FILE_PRINT_SETUP:
    case ID_APP_ABOUT: return true;

    case ID_PROJECT_CLOSE:
    case ID_PROJECT_SAVE:
    case ID_PROJECT_SAVE_AS:
    case ID_PROJECT_ADD_FILE:
    case ID_GO: return s.projectOpen;

    case ID_BUILD_ALL:
    case ID_DOWNLOAD: return s.projectOpen && !AnyProjectRunBlocksBuild(s);

    case ID_SERIAL_PORT: return s.portCount > 0;

    case ID_WINDOW_CLOSE_ALL: return s.openDocumentCount > 0;

    // The Project Explorer takes these while it has the focus; otherwise the
    // active document does (and its removal does nothing without a project).
    case ID_PROJECT_REMOVE_FILE:
      // With the focus in the explorer its selection alone decides: if the root is selected, the
      // command is off even while a document is active.
      if (s.focusInExplorer) return s.projectOpen && s.explorerSelection == ExplorerSelection::File;
      return s.activeDocument;
    case ID_OPEN_CONTAINING_FOLDER:
      // Unlike removal, this also accepts the root.
      if (s.focusInExplorer)
        return s.projectOpen && (s.explorerSelection == ExplorerSelection::File ||
                                 s.explorerSelection == ExplorerSelection::Root);
      return s.activeDocument;

    case ID_EXPLORER_OPEN_FILE:
    // Neither the focus nor a running build matters for these two.
    case ID_EXPLORER_COMPILE: return s.projectOpen && ExplorerSourceSelected(s);

    // The editor's document and view.
    case ID_CHECK_SYNTAX:
      // A build or syntax check blocks only a document that belongs to the open project; one
      // outside it can still be checked. A running download does not block the check.
      return s.activeDocument && !(s.projectOpen && s.activeDocumentInProject &&
                                   (s.buildRunning || s.syntaxCheckRunning));
    case ID_FILE_SAVE: return s.activeDocument && s.activeDocumentModified;
    case ID_DOCUMENT_CLOSE:
    case ID_DOCUMENT_SAVE_AS:
    case ID_DOCUMENT_PRINT:
    case ID_DOCUMENT_PRINT_PREVIEW: return s.activeDocument;
    case ID_AUTO_COMPLETE:
    // These depend on the project and its tags file, not on an active document.
    case ID_SHOW_HINT: return s.projectOpen && s.tagsFileExists;

    // The terminal.
    case ID_TERMINAL_CONNECT:
    case ID_TERMINAL_SPEED: return !s.terminalConnected;
    case ID_TERMINAL_DISCONNECT: return s.terminalConnected;

    // None differs from false: the caller learns that no rule applied, not that the command is
    // disabled.
    default: return std::nullopt;
  }
}

}  // namespace obrenta
