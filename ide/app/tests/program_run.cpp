/*
 * Starts the IDE as a child process and drives it from outside through the X server. CProgramRun
 * holds the process, CDisplay finds its windows by the pid they advertise, and the free functions
 * pick the main frame by title, then close it or send it keys through xdotool. Waits poll every
 * 100 ms until kPatience runs out. Check IsOpen before other calls on a CDisplay, as they use the
 * connection unchecked.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "platform/process.h"

// Last: Xlib's macros would clash with names in the other headers.
#include "ide/app/tests/program_run.h"

#include <algorithm>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace obrenta::testing {

CDisplay::CDisplay() : m_display(XOpenDisplay(nullptr)) {}

CDisplay::~CDisplay() {
  if (m_display) XCloseDisplay(m_display);
}

// Looks at direct children of the root, where a program's windows sit unless a window manager
// reparents them. Unmapped windows are left out, and a failed query gives an empty map.
std::map<Window, std::string> CDisplay::WindowsOf(pid_t pid) {
  std::map<Window, std::string> windows;
  Window root = DefaultRootWindow(m_display), parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(m_display, root, &root, &parent, &children, &count)) return windows;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (WindowPid(children[i]) == pid &&
        XGetWindowAttributes(m_display, children[i], &attributes) &&
        attributes.map_state == IsViewable)
      windows[children[i]] = Title(children[i]);
  }
  XFree(children);
  return windows;
}

void CDisplay::Close(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With NoEventMask the event goes to the client that created the window, which then runs its own
  // close handling.
  XSendEvent(m_display, window, False, NoEventMask, &event);
  // XSendEvent may only queue the request, and CloseProgram makes no further X call that would
  // push it out.
  XFlush(m_display);
}

long CDisplay::WindowPid(Window window) {
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(m_display, window, XInternAtom(m_display, "_NET_WM_PID", False), 0, 1,
                         False, XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
      data && items == 1)
    pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return pid;
}

std::string CDisplay::Title(Window window) {
  XTextProperty property{};
  std::string title;
  if (XGetTextProperty(m_display, window, &property,
                       XInternAtom(m_display, "_NET_WM_NAME", False)) &&
      property.value)
    title.assign(reinterpret_cast<char*>(property.value), property.nitems);
  if (property.value) XFree(property.value);
  return title;
}

// Compares the start only, so text after the program name does not matter.
bool IsFrame(const std::string& title) { return title.starts_with(kFrameTitle); }

CProgramRun::CProgramRun(const std::string& home) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    std::string_view variable = *entry;
    // An inherited XDG_CONFIG_HOME would take precedence over the new HOME and lead settings out
    // of the given folder.
    if (!variable.starts_with("HOME=") && !variable.starts_with("XDG_CONFIG_HOME="))
      environment.emplace_back(variable);
  }
  environment.push_back("HOME=" + home);
  std::vector<char*> envp;
  // Pointers are taken once the list is complete, since growing the vector could move the strings.
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::string program = std::string(PELMORA_BINARY_DIR) + "/IDE/Obrenta";
  char* argv[] = {program.data(), nullptr};
  if (posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) m_pid = -1;
}

CProgramRun::~CProgramRun() {
  if (m_pid > 0) {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
  }
}

bool CProgramRun::WaitForWindows(
    CDisplay& display, const std::function<bool(const std::map<Window, std::string>&)>& done) {
  for (auto end = std::chrono::steady_clock::now() + kPatience;
       std::chrono::steady_clock::now() < end;) {
    auto windows = display.WindowsOf(m_pid);
    // Recorded before done is asked, so the final list counts too; a window shown for less than
    // one poll can be missed.
    for (const auto& [window, title] : windows) titlesSeen.insert(title);
    if (done(windows)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

int CProgramRun::WaitForExit() {
  for (auto end = std::chrono::steady_clock::now() + kPatience;
       std::chrono::steady_clock::now() < end;) {
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
      // The process is reaped and its pid may be reused, so the destructor must not signal it.
      m_pid = -1;
      // Death by a signal gives -1, the same as running out of time.
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return -1;
}

Window WindowTitled(const std::map<Window, std::string>& windows,
                    const std::function<bool(const std::string&)>& is) {
  for (const auto& [window, title] : windows)
    if (is(title)) return window;
  return 0;
}

// Does not wait for the frame to appear: without one at this moment the result is -1.
int CloseProgram(CDisplay& display, CProgramRun& run) {
  Window frame = WindowTitled(display.WindowsOf(run.Pid()), IsFrame);
  if (!frame) return -1;
  display.Close(frame);
  return run.WaitForExit();
}

namespace {
bool RunXdotool(std::vector<std::string> arguments) {
  pelmora::ChildCommand xdotool;
  xdotool.argv = {"xdotool"};
  xdotool.argv.insert(xdotool.argv.end(), arguments.begin(), arguments.end());
  return pelmora::RunChild(xdotool).Succeeded();
}
}  // namespace

// The key command names no window and so reaches the one with the focus; --sync holds it back
// until the focus has moved.
bool TypeKey(Window window, const std::string& key) {
  return RunXdotool({"windowfocus", "--sync", std::to_string(window)}) && RunXdotool({"key", key});
}

bool ChooseFromMenu(CDisplay& display, CProgramRun& run, const std::string& menuKey,
                    const std::string& itemKey) {
  Window frame = WindowTitled(display.WindowsOf(run.Pid()), IsFrame);
  if (!frame || !TypeKey(frame, menuKey)) return false;
  // The open menu is a window of the program's own beside the frame.
  if (!run.WaitForWindows(display, [frame](const auto& windows) {
        // Any second window passes for the menu, so none may be open beforehand.
        return std::any_of(windows.begin(), windows.end(),
                           [frame](const auto& window) { return window.first != frame; });
      }))
    return false;
  // Sent without focusing the frame again, as the open menu has to receive it.
  return RunXdotool({"key", itemKey});
}

}  // namespace obrenta::testing
