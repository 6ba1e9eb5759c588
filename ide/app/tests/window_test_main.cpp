// The window tests run inside one real application with its main frame, on
// the X display that cmake/virtual_display.sh provides. Settings live in a
// scratch file, the toolkit folder is the build tree, and message boxes are
// answered by hooks.
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/dialog.h>
#include <wx/init.h>

#include "ide/app/output_pane.h"
#include "ide/app/tests/window_test_support.h"
#include "ide/core/tool_run.h"
#include "test_support/child_process.h"
#include "test_support/scratch_folder.h"

namespace obrenta::testing {

// The body runs before the clock is looked at, so even Pump(0) handles one round of events.
void Pump(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    wxTheApp->ProcessPendingEvents();
    // Without an active loop there is nothing to yield to; main() keeps one activated while the
    // tests run.
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_ALL);
    wxTheApp->ProcessIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < end);
}

// Asks done() before pumping, so a condition that already holds costs no time and handles no
// events.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    // One last question after the deadline, for a condition that came true during the final pump.
    if (std::chrono::steady_clock::now() > end) return done();
    Pump(10);
  }
  return true;
}

bool SendXInput(const std::vector<std::string>& xdotoolArgs) {
  std::vector<std::string> argv{"/usr/bin/xdotool"};
  argv.insert(argv.end(), xdotoolArgs.begin(), xdotoolArgs.end());
  pelmora::test::ChildStart start(argv);
  pid_t pid = start.Spawn();
  if (pid < 0) return false;
  int status = 0;
  // Polls with WNOHANG because a blocking wait would stop the event handling that the sent input
  // needs. Once waitpid has returned the pid the child is reaped, and PumpUntil does not ask
  // again.
  bool ended = PumpUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 30000);
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  // Input may still be queued for the window after xdotool has ended.
  Pump(100);
  return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

CMainFrame& Frame() { return *GetMainFrame(); }

std::optional<ShownMenuHeights> WaitForShownMenu(wxMenu& menu) {
  using WidgetFn = void* (*)(void*);
  using BoolFn = int (*)(void*);
  using HeightFn = int (*)(void*);
  using PreferredFn = void (*)(void*, int*, int*);
  // The GTK functions are looked up among the libraries already loaded, so no GTK header is
  // needed; a name not found gives null and the menu is not measured.
  auto toplevel = reinterpret_cast<WidgetFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_toplevel"));
  auto mapped = reinterpret_cast<BoolFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
  auto height = reinterpret_cast<HeightFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_allocated_height"));
  auto preferred =
      reinterpret_cast<PreferredFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_preferred_height"));
  if (!toplevel || !mapped || !height || !preferred || !menu.m_menu) return std::nullopt;
  void* window = toplevel(menu.m_menu);
  // A GTK widget without an allocation reports a height of 1, so being mapped is not enough.
  if (!PumpUntil([&] { return window && mapped(window) && height(window) > 1; }))
    return std::nullopt;
  Pump(100);  // the first allocation of the shown window
  ShownMenuHeights heights;
  heights.window = height(window);
  int minimum = 0;
  // GTK gives the minimum and the natural height; the natural one is what the items need, the
  // minimum is dropped.
  preferred(menu.m_menu, &minimum, &heights.needed);
  return heights;
}

namespace {
// Owns the folders until RemoveScratchFolders; clearing the list is what deletes them.
std::vector<std::unique_ptr<pelmora::test::ScratchFolder>> g_scratchFolders;
}  // namespace

std::string MakeScratchFolder() {
  g_scratchFolders.push_back(std::make_unique<pelmora::test::ScratchFolder>());
  const std::string& path = g_scratchFolders.back()->Path();
  // An empty path stays empty, as a slash added to it would name the root folder.
  return path.empty() ? std::string() : path + "/";
}

void RemoveScratchFolders() { g_scratchFolders.clear(); }

void WriteTextFile(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
}

// Handled before it returns: with a command that opens a modal dialog, control comes back only
// after the dialog ends, so whatever answers it must be set up first.
void SendCommand(int id) {
  wxCommandEvent event(wxEVT_MENU, id);
  event.SetEventObject(&Frame());
  Frame().GetEventHandler()->ProcessEvent(event);
}

bool RestartFrame(bool force) {
  // Otherwise the deletion of the last frame would make wx leave the application's main loop.
  wxGetApp().SetExitOnFrameDelete(false);
  if (!Frame().Close(force)) return false;
  // Close only schedules the deletion, so events are pumped until the old frame is gone and the
  // new one can take its place.
  PumpUntil([] { return GetMainFrame() == nullptr; }, 5000);
  wxGetApp().ShowMainFrame(new CMainFrame(wxGetApp().DocManager()), ShellCommand{});
  Pump(200);
  return true;
}

bool OutputHas(const std::string& text) {
  for (const std::string& line : Frame().Output().Lines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

bool IsEnabled(int id) {
  wxUpdateUIEvent event(id);
  event.SetEventObject(&Frame());
  Frame().GetEventHandler()->ProcessEvent(event);
  // A command whose update handler never called Enable counts as enabled, as wx leaves such an
  // item alone.
  return !event.GetSetEnabled() || event.GetEnabled();
}

void CloseProjectAndDocuments() {
  Frame().CloseProject();
  Frame().CloseAllDocuments();
  // Cleared last, so that lines written while closing go too.
  Frame().Output().ClearOutput();
  Pump();
}

bool WaitForToolRunsToEnd() {
  return PumpUntil([] { return CToolRun::RunningKinds().empty(); });
}

// Looks in two places: GTK's list of top-level windows for native dialogs, then wx's own list. All
// modal dialogs found in one tick are answered.
void DialogCanceller::Notify() {
  using ListFn = void* (*)();
  using ResponseFn = void (*)(void*, int);
  using BoolFn = int (*)(void*);
  using TitleFn = const char* (*)(void*);
  auto list = reinterpret_cast<ListFn>(dlsym(RTLD_DEFAULT, "gtk_window_list_toplevels"));
  auto respond = reinterpret_cast<ResponseFn>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
  auto modal = reinterpret_cast<BoolFn>(dlsym(RTLD_DEFAULT, "gtk_window_get_modal"));
  auto visible = reinterpret_cast<BoolFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_visible"));
  auto title = reinterpret_cast<TitleFn>(dlsym(RTLD_DEFAULT, "gtk_window_get_title"));
  // Mirrors the layout of GLib's GList, so the order of the fields must stay.
  struct Node {
    void* data;
    Node* next;
    Node* prev;
  };
  auto isDialog = reinterpret_cast<int (*)(void*, unsigned long)>(
      dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
  auto dialogType =
      reinterpret_cast<unsigned long (*)()>(dlsym(RTLD_DEFAULT, "gtk_dialog_get_type"));
  if (list && respond && modal && visible && title && isDialog && dialogType)
    for (auto* node = static_cast<Node*>(list()); node; node = node->next)
      if (isDialog(node->data, dialogType()) && modal(node->data) && visible(node->data)) {
        // The title is copied before the response, which may destroy the dialog.
        const char* text = title(node->data);
        titles.push_back(text ? text : "");
        respond(node->data, -6);  // cancel
        cancelled = true;
      }
  for (wxWindow* window : wxTopLevelWindows)
    if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal()) {
      titles.push_back(dialog->GetTitle().utf8_string());
      dialog->EndModal(wxID_CANCEL);
      cancelled = true;
    }
  // Nothing was open yet, so the one-shot timer is started again; after a cancelled dialog it
  // stays stopped.
  if (!cancelled) Start(300, true);
}

}  // namespace obrenta::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The folder and the environment are set before wxEntryStart, so wx and GTK start with the
  // scratch HOME.
  std::string scratch = obrenta::testing::MakeScratchFolder();
  ::setenv("HOME", scratch.c_str(), 1);
  ::setenv("PELMORA_TOOLKIT", PELMORA_BINARY_DIR, 1);
  ::unsetenv("SESSION_MANAGER");
  // wx is shown the program name alone.
  int wxArgc = 1;
  if (!wxEntryStart(wxArgc, argv)) return 2;
  auto& app = wxGetApp();
  // The stored version is the program's: no Welcome dialog at start.
  auto settings = std::make_unique<obrenta::CWxSettings>(scratch + "obrenta.conf");
  settings->SetInt("Setup", "Version", static_cast<int>(obrenta::PackedProgramVersion()));
  // Must come before CallOnInit, which starts the application with these settings.
  app.UseSettings(std::move(settings));
  // The answer for tests that set none; Answers replaces this hook and puts it back.
  app.m_messageBoxHook = [](const wxString&, long) { return wxNO; };
  int result = 2;
  {
    // Never run as a loop: it is only made active, so that Pump has one to yield to.
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    if (app.CallOnInit()) {
      obrenta::testing::Pump(200);
      result = RUN_ALL_TESTS();
      if (obrenta::GetMainFrame()) obrenta::GetMainFrame()->Close(true);
      // Lets the scheduled deletion of the frame happen before OnExit.
      obrenta::testing::Pump(100);
    }
    app.OnExit();
  }
  wxEntryCleanup();
  // Last, because HOME and the settings file lie in one of these folders.
  obrenta::testing::RemoveScratchFolders();
  return result;
}
