// Support of the window tests: one application and main frame for the whole
// test program (made by window_test_main.cpp), event pumping, scratch files.
#pragma once

#include <functional>
#include <string>

#include "ide/app/main_frame.h"
#include "ide/app/obrenta_app.h"

namespace obrenta::testing {

// Handles the queued events, idle work and window messages for about ms.
void Pump(int ms = 50);
// Pumps until done() holds or the time runs out; done()'s last answer.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 60000);
CMainFrame& Frame();
// A new empty folder under the temporary folder, ending with "/".
std::string MakeScratchFolder();
// Removes every scratch folder made so far (at the end of the program).
void RemoveScratchFolders();
void WriteTextFile(const std::string& path, const std::string& text);
// Sends a menu command to the frame as the menu would.
void SendCommand(int id);
// Whether the frame enables the command now.
bool IsEnabled(int id);
// No project, no document and an empty Output pane.
void CloseProjectAndDocuments();

}  // namespace obrenta::testing
