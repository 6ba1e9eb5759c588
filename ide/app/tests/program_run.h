// Runs of the real program on the test's X display: its top-level windows,
// closing them as a window manager does, keys typed as a user types them.
// Include it last: Xlib's macros would clash with names in other headers.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <X11/Xlib.h>

namespace obrenta::testing {

inline constexpr char kFrameTitle[] = "Pelmora IDE";
inline constexpr char kWelcomeTitle[] = "Welcome!";
inline constexpr auto kPatience = std::chrono::seconds(90);

// The top-level windows that a process shows on the display.
class CDisplay {
 public:
  CDisplay();
  ~CDisplay();
  bool IsOpen() const { return m_display != nullptr; }

  // Title of every viewable top-level window of the process.
  std::map<Window, std::string> WindowsOf(pid_t pid);
  // Asks the window to close, as the close box of its frame does.
  void Close(Window window);

 private:
  long WindowPid(Window window);
  std::string Title(Window window);

  Display* m_display;
};

bool IsFrame(const std::string& title);

// One run of the program with a home folder of its own.
class CProgramRun {
 public:
  explicit CProgramRun(const std::string& home);
  ~CProgramRun();
  pid_t Pid() const { return m_pid; }

  // Waits until the window list of the program satisfies done; every title
  // seen on the way is remembered.
  bool WaitForWindows(CDisplay& display,
                      const std::function<bool(const std::map<Window, std::string>&)>& done);
  // Waits for the end of the program; its exit code, or -1.
  int WaitForExit();

  std::set<std::string> titlesSeen;

 private:
  pid_t m_pid = -1;
};

Window WindowTitled(const std::map<Window, std::string>& windows,
                    const std::function<bool(const std::string&)>& is);

// Closes the main window and waits for the program to end.
int CloseProgram(CDisplay& display, CProgramRun& run);

// Gives the window the keyboard focus and types the key into it, one key or
// chord in xdotool's names ("alt+t", "Return"), as real input of the X
// server. False when xdotool failed.
bool TypeKey(Window window, const std::string& key);

// Opens a menu of the program's main window by its key, waits until the menu
// is shown and chooses the item by its key. False when xdotool failed or the
// menu did not open.
bool ChooseFromMenu(CDisplay& display, CProgramRun& run, const std::string& menuKey,
                    const std::string& itemKey);

}  // namespace obrenta::testing
