/*
 * Checks how IsCommandEnabled answers for a command id and an EnablingState: true, false, or no
 * value for a command it leaves to someone else. Each test builds its own state by hand, sets a
 * few fields and asks again, so no window, project or document is needed. Within a test the same
 * state is carried from step to step, so a field set early still counts in later expectations and
 * the order of the assignments matters.
 */
#include "ide/core/command_enabling.h"

#include <gtest/gtest.h>

namespace obrenta {
namespace {

// Sets the project flag and leaves the rest at its defaults, so that a test shows the effect of
// just the fields it adds.
EnablingState WithProject() {
  EnablingState s;
  s.projectOpen = true;
  return s;
}

TEST(CommandEnabling, NoProjectOpen) {
  EnablingState s;
  // The result is compared with false instead of being passed to EXPECT_FALSE, because it is an
  // optional: an optional holding false still converts to true, and an empty one must not pass as
  // disabled.
  for (int id :
       {ID_PROJECT_CLOSE, ID_PROJECT_SAVE, ID_PROJECT_SAVE_AS, ID_PROJECT_ADD_FILE, ID_BUILD_ALL,
        ID_DOWNLOAD, ID_GO, ID_AUTO_COMPLETE, ID_SHOW_HINT, ID_SERIAL_PORT, ID_WINDOW_CLOSE_ALL,
        ID_PROJECT_REMOVE_FILE, ID_EXPLORER_OPEN_FILE, ID_EXPLORER_COMPILE})
    EXPECT_EQ(IsCommandEnabled(id, s), false) << id;
  // The entries for single ports stay enabled here although ID_SERIAL_PORT, checked above with the
  // same state, is disabled.
  for (int id : {ID_PROJECT_NEW, ID_PROJECT_OPEN, ID_FILE_SAVE_ALL, ID_HELP_WELCOME,
                 ID_SERIAL_PORT_FIRST, ID_SERIAL_PORT_LAST, ID_TERMINAL_CONNECT})
    EXPECT_EQ(IsCommandEnabled(id, s), true) << id;
  EXPECT_FALSE(IsCommandEnabled(57643, s).has_value());  // Undo: the editor's own
}

TEST(CommandEnabling, RunsOfTheProjectBlockBuildAndDownloadButNotGo) {
  struct Case {
    bool build, check, download;
  } cases[] = {{true, false, false}, {false, true, false}, {false, false, true}};
  // Each row sets one flag alone, which proves that each kind of run blocks both commands by
  // itself.
  for (const auto& c : cases) {
    EnablingState s = WithProject();
    s.buildRunning = c.build;
    s.syntaxCheckRunning = c.check;
    s.downloadRunning = c.download;
    EXPECT_EQ(IsCommandEnabled(ID_BUILD_ALL, s), false);
    EXPECT_EQ(IsCommandEnabled(ID_DOWNLOAD, s), false);
    EXPECT_EQ(IsCommandEnabled(ID_GO, s), true);
  }
  // The counterpart without a run: it shows that the flags caused the refusals above, not some
  // other field of the state.
  EXPECT_EQ(IsCommandEnabled(ID_BUILD_ALL, WithProject()), true);
}

TEST(CommandEnabling, CheckSyntaxOfTheActiveDocument) {
  EnablingState s = WithProject();
  s.activeDocument = true;
  s.buildRunning = true;
  EXPECT_EQ(IsCommandEnabled(ID_CHECK_SYNTAX, s), true);  // a file outside the project
  // The build is still running, so this field alone turns the answer: a running build blocks the
  // check only for a document that belongs to the project.
  s.activeDocumentInProject = true;
  EXPECT_EQ(IsCommandEnabled(ID_CHECK_SYNTAX, s), false);
  s.buildRunning = false;
  s.downloadRunning = true;
  EXPECT_EQ(IsCommandEnabled(ID_CHECK_SYNTAX, s), true);  // a download is no build
  // The download flag and the project membership remain set; closing the project must not disable
  // the check, which depends on the active document.
  s.projectOpen = false;
  EXPECT_EQ(IsCommandEnabled(ID_CHECK_SYNTAX, s), true);
}

// The focus decides what the command would act on: outside the explorer the active document
// enables it, inside the explorer the selection does.
TEST(CommandEnabling, RemoveFileRouting) {
  EnablingState s;
  s.activeDocument = true;
  EXPECT_EQ(IsCommandEnabled(ID_PROJECT_REMOVE_FILE, s),
            true);  // no project, focus outside the explorer
  // The active document is still set but no longer counts once the explorer has the focus.
  s.focusInExplorer = true;
  EXPECT_EQ(IsCommandEnabled(ID_PROJECT_REMOVE_FILE, s), false);
  s.projectOpen = true;
  s.explorerSelection = ExplorerSelection::File;
  EXPECT_EQ(IsCommandEnabled(ID_PROJECT_REMOVE_FILE, s), true);
}

TEST(CommandEnabling, ExplorerSelection) {
  // The columns differ per kind of node: a group allows none of the three, the root only its
  // folder. The path matters for files: voice.mco can be removed but not opened or compiled, while
  // main.C shows that an upper-case extension is accepted.
  struct Case {
    ExplorerSelection selection;
    const char* path;
    bool open, remove, folder;
  } cases[] = {
      {ExplorerSelection::Root, "", false, false, true},
      {ExplorerSelection::Group, "", false, false, false},
      {ExplorerSelection::File, "/p/main.C", true, true, true},
      {ExplorerSelection::File, "/p/io.h", true, true, true},
      {ExplorerSelection::File, "/p/voice.mco", false, true, true},
  };
  for (const auto& c : cases) {
    EnablingState s = WithProject();
    s.focusInExplorer = true;
    s.explorerSelection = c.selection;
    s.explorerSelectedPath = c.path;
    EXPECT_EQ(IsCommandEnabled(ID_EXPLORER_OPEN_FILE, s), c.open) << c.path;
    EXPECT_EQ(IsCommandEnabled(ID_EXPLORER_COMPILE, s), c.open) << c.path;
    EXPECT_EQ(IsCommandEnabled(ID_PROJECT_REMOVE_FILE, s), c.remove) << c.path;
    // No document is active in this state, so the answer has to come from the explorer's
    // selection.
    EXPECT_EQ(IsCommandEnabled(ID_OPEN_CONTAINING_FOLDER, s), c.folder) << c.path;
  }
}

// The commands that act on the active document wait for one, whether or not
// a project is open and whatever the Project Explorer has selected.
TEST(CommandEnabling, DocumentCommandsNeedAnActiveDocument) {
  const int commands[] = {ID_DOCUMENT_CLOSE,         ID_FILE_SAVE,
                          ID_DOCUMENT_SAVE_AS,       ID_DOCUMENT_PRINT,
                          ID_OPEN_CONTAINING_FOLDER, ID_DOCUMENT_PRINT_PREVIEW};
  for (bool project : {false, true}) {
    EnablingState s;
    s.projectOpen = project;
    // A file is selected but the explorer is not given the focus, so the selection must not enable
    // ID_OPEN_CONTAINING_FOLDER in the first loop.
    s.explorerSelection = ExplorerSelection::File;
    for (int id : commands) EXPECT_EQ(IsCommandEnabled(id, s), false) << id;
    s.activeDocument = true;
    // ID_FILE_SAVE needs this as well as an active document; without it the second loop would fail
    // for that command.
    s.activeDocumentModified = true;
    s.openDocumentCount = 1;
    for (int id : commands) EXPECT_EQ(IsCommandEnabled(id, s), true) << id;
  }
}

TEST(CommandEnabling, TagsPortsDocumentsAndTerminal) {
  EnablingState s = WithProject();
  EXPECT_EQ(IsCommandEnabled(ID_AUTO_COMPLETE, s), false);
  s.tagsFileExists = true;
  EXPECT_EQ(IsCommandEnabled(ID_SHOW_HINT, s), true);
  s.portCount = 1;
  EXPECT_EQ(IsCommandEnabled(ID_SERIAL_PORT, s), true);
  s.openDocumentCount = 2;
  EXPECT_EQ(IsCommandEnabled(ID_WINDOW_CLOSE_ALL, s), true);
  s.activeDocument = true;
  // The document is active but unmodified, so there is nothing to save until the next field is
  // set.
  EXPECT_EQ(IsCommandEnabled(ID_FILE_SAVE, s), false);
  s.activeDocumentModified = true;
  EXPECT_EQ(IsCommandEnabled(ID_FILE_SAVE, s), true);
  // A connection swaps connect for disconnect and also locks the speed.
  s.terminalConnected = true;
  EXPECT_EQ(IsCommandEnabled(ID_TERMINAL_CONNECT, s), false);
  EXPECT_EQ(IsCommandEnabled(ID_TERMINAL_SPEED, s), false);
  EXPECT_EQ(IsCommandEnabled(ID_TERMINAL_DISCONNECT, s), true);
}

}  // namespace
}  // namespace obrenta
