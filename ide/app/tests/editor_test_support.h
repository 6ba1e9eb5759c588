// Shared pieces of the editor and pane tests: a project host that records
// what the project asks of the windows, a project in a temporary folder, and
// a main frame stand-in.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>

#include "ide/app/frame_api.h"
#include "ide/core/project.h"
#include "ide/core/settings.h"
#include "ide/core/text_util.h"
#include "platform/user_files.h"
#include "test_support/scratch_folder.h"

namespace obrenta::testing_support {

class CRecordingHost : public IProjectHost {
 public:
  void PostLine(std::string line, int kind) override {
    lines.push_back(std::to_string(kind) + ":" + line);
  }
  void PostFinished(int exitCode, int kind) override { finished.push_back({exitCode, kind}); }
  void ClearOutput() override {}
  void ShowError(const std::string& text) override { errors.push_back(text); }
  void ReportFileError(const std::string& path, int) override { errors.push_back(path); }
  void AddToRecentProjects(const std::string&) override {}
  void OpenInConsole(const ToolCommand&) override {}

  std::vector<std::string> lines;
  std::vector<std::pair<int, int>> finished;
  std::vector<std::string> errors;
};

// A folder of its own below the system's temporary folder, removed at the end.
class CTempFolder {
 public:
  CTempFolder() : m_path(m_folder.Path().empty() ? std::string() : m_folder.Path() + "/") {}
  const std::string& Path() const { return m_path; }
  std::string File(const std::string& name, const std::string& text) const {
    std::string path = m_path + name;
    pelmora::ReplaceFileWhole(path, text);
    return path;
  }

 private:
  pelmora::test::ScratchFolder m_folder;
  std::string m_path;  // ends with "/"
};

// A main frame stand-in: a project, settings, a port list; no windows.
class CFakeMainFrame : public IMainFrame {
 public:
  CPelmoraProject* GetProject() override { return project; }
  ISettings& GetSettings() override { return settings; }
  wxAuiMDIParentFrame* GetParentFrame() override { return nullptr; }
  wxDocument* OpenDocument(const std::string& path) override {
    opened.push_back(path);
    return nullptr;
  }
  bool OpenSourceAt(const std::string& path, int, int) override {
    opened.push_back(path);
    return true;
  }
  void FocusAfterEvent(wxWindow* target) override { target->SetFocus(); }
  bool IsFocusInPane(const wxWindow*) const override { return false; }
  EnablingState GetEnablingState() const override { return {}; }
  CSerialPortList& GetPortList() override { return ports; }
  void UpdatePortCombo() override { ++portComboUpdates; }
  void SetLineColumnText(const wxString& text) override { lineColumn = text; }
  void SetOvertypeText(const wxString& text) override { overtype = text; }
  void ShowPane(wxWindow*, bool show) override { paneShown = show; }

  CPelmoraProject* project = nullptr;
  CMemorySettings settings;
  CSerialPortList ports;
  std::vector<std::string> opened;
  int portComboUpdates = 0;
  wxString lineColumn;
  wxString overtype;
  bool paneShown = true;
};

// A top-level window for the control under test, destroyed at the end.
class CTestWindow {
 public:
  CTestWindow()
      : m_frame(new wxFrame(nullptr, wxID_ANY, "test", wxDefaultPosition, wxSize(640, 480))) {}
  // The controls go at once, before the objects of the test they point to;
  // the frame itself goes at the next idle time.
  ~CTestWindow() {
    m_frame->DestroyChildren();
    m_frame->Destroy();
  }
  wxFrame* Get() const { return m_frame; }

 private:
  wxFrame* m_frame;
};

// The module's side of a serial line: the master of a pseudo-terminal in raw
// mode, closed at the end. Its slave (SlaveName) serves as the port.
class CPseudoTerminal {
 public:
  CPseudoTerminal() : m_master(posix_openpt(O_RDWR | O_NOCTTY)) {
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
      Close();
      return;
    }
    termios raw{};
    tcgetattr(m_master, &raw);
    cfmakeraw(&raw);
    tcsetattr(m_master, TCSANOW, &raw);
  }
  ~CPseudoTerminal() { Close(); }
  CPseudoTerminal(const CPseudoTerminal&) = delete;
  CPseudoTerminal& operator=(const CPseudoTerminal&) = delete;

  bool IsOpen() const { return m_master >= 0; }
  int Master() const { return m_master; }
  std::string SlaveName() const { return IsOpen() ? ptsname(m_master) : ""; }
  void Close() {
    if (m_master >= 0) close(m_master);
    m_master = -1;
  }
  bool Send(const std::string& bytes) const {
    return write(m_master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  // What arrives within about a second of each read, up to count bytes.
  std::string Receive(size_t count) const {
    std::string got;
    while (got.size() < count) {
      pollfd p{m_master, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) break;
      char buffer[256];
      ssize_t n = read(m_master, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }

 private:
  int m_master;
};

// Handles queued events until done() holds or about timeoutMs have passed
// (by default a minute, a bound that only a hang reaches).
inline bool PumpEventsUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return done();
    wxTheApp->ProcessPendingEvents();
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_ALL);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace obrenta::testing_support
