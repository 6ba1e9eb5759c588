// Support of the window tests: one application and main frame for the whole
// test program (made by window_test_main.cpp), event pumping, scratch files.
#pragma once

#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <wx/menu.h>
#include <wx/timer.h>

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
// Sends real X input with xdotool (its arguments, "sleep" steps included)
// while the program handles its events, so that menus it opens meanwhile
// take the keys; true when xdotool ran to its end without an error.
bool SendXInput(const std::vector<std::string>& xdotoolArgs);
// The heights of a popup menu while it is shown on the screen: that of its
// window and the one its items need.
struct ShownMenuHeights {
  int window = 0;
  int needed = 0;
};
// Waits until the menu is shown (opened by real input) and measures it; none
// when it does not open.
std::optional<ShownMenuHeights> WaitForShownMenu(wxMenu& menu);
// Closes the main frame as the user would (or without a way to refuse, when
// forced) and starts a new one from the workspace it saved, as a new run of
// the program does. False when the frame refused to close.
bool RestartFrame(bool force = true);
// True when a line of the Output pane holds the text.
bool OutputHas(const std::string& text);
// Whether the frame enables the command now.
bool IsEnabled(int id);
// No project, no document and an empty Output pane.
void CloseProjectAndDocuments();
// Waits until no tool run is left (a dependency list started by a project
// goes on writing into its folder after the project closes).
bool WaitForToolRunsToEnd();

// Answers the program's message boxes while it lives, and keeps their texts:
// every one with the same answer, or each with the next of the answers
// queued. A question the queue has no answer left for is answered Cancel and
// kept in `unplanned`. The hook before it is back when it goes, also when a
// test ends early.
struct Answers {
  explicit Answers(int reply) : Answers() { answer = reply; }
  Answers(std::initializer_list<int> replies) : Answers() { queue = replies; }
  ~Answers() { wxGetApp().m_messageBoxHook = saved; }
  Answers(const Answers&) = delete;
  Answers& operator=(const Answers&) = delete;
  // The texts told that hold `part`.
  size_t Count(const std::string& part) const {
    size_t count = 0;
    for (const std::string& text : told) count += text.find(part) != std::string::npos;
    return count;
  }

  std::optional<int> answer;  // every box's, when set
  std::deque<int> queue;      // the next boxes' otherwise
  std::vector<std::string> told;
  std::vector<std::string> unplanned;
  std::function<int(const wxString&, long)> saved;

 private:
  Answers() : saved(wxGetApp().m_messageBoxHook) {
    wxGetApp().m_messageBoxHook = [this](const wxString& text, long) {
      told.push_back(text.utf8_string());
      if (answer) return *answer;
      if (queue.empty()) {
        unplanned.push_back(told.back());
        return static_cast<int>(wxCANCEL);
      }
      int next = queue.front();
      queue.pop_front();
      return next;
    };
  }
};

// Answers the next modal dialog, a native one included, with Cancel, and
// keeps the titles of the dialogs it answered.
class DialogCanceller : public wxTimer {
 public:
  DialogCanceller() { StartOnce(300); }
  bool cancelled = false;
  std::vector<std::string> titles;
  void Notify() override;
};

}  // namespace obrenta::testing
