// Start-up decisions of the environment that need no window: the version
// check that resets the window layout after an update, the start-up stages
// that become the exit code of a failed start, and the default user tools.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ide/core/settings.h"

namespace obrenta {

// Exit codes of a start that stopped at a stage; 0 after a normal run.
enum StartupStage : int {
  kStageConstructed = 0x10000,
  kStageBaseInit = 65537,
  kStageEditorComponent = 65538,
  kStageServices = 65539,
  kStageMainFrame = 65540,
  kStageShellCommand = 65541,
};

// A product version as one 32-bit number: the low bytes of major, minor,
// build and revision, most significant first (2.3.4.5 -> 0x02030405).
uint32_t PackVersion(uint32_t major, uint32_t minor, uint32_t build, uint32_t revision);

struct SetupVersionCheck {
  bool resetWorkspace = false;  // delete the saved window layout
  bool showWelcome = false;     // show the Welcome dialog at the end of start-up
};

// Compares "Setup"/"Version" with the program's packed version. On a change a
// plain start stores the new version and shows the Welcome dialog; a start
// that opens a file leaves the stored version alone (so the next plain start
// still counts as the first after the update). Both reset the workspace.
SetupVersionCheck CheckSetupVersion(ISettings& settings, uint32_t packedVersion, bool opensFile);

// The command of the Tonewright4 user tool: its folder value followed
// directly by "Tonewright4.exe".
std::string Tonewright4Command(std::string_view folderValue);
// The command of the K2SR user tool from the open command of its file type:
// the text before the first "k2sr.exe" without leading double quotes, then
// "k2sr.exe".
std::string K2srCommand(std::string_view openCommand);

}  // namespace obrenta
