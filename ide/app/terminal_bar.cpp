/*
 * Runs a serial-port session for a terminal view. Connect opens the port chosen in the main frame
 * and starts a reader thread on a shared Link; the thread posts each received block to the
 * user-interface thread, which writes it into the view. Keys and pasted text go the other way,
 * straight from the user-interface thread through the link's writer. The link's lock guards the
 * stop request, the pane pointer and the finished flag, the state through which Disconnect and the
 * reader agree on the end. A non-null m_pLink is what counts as connected, and the commands and
 * the speed box follow it.
 */
#include "ide/app/terminal_bar.h"

#include <errno.h>
#include <poll.h>

#include <chrono>

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/clipbrd.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "ide/app/clipboard_text.h"
#include "ide/app/editor_text.h"
#include "ide/app/pane_chrome.h"
#include "ide/core/owned_threads.h"

namespace obrenta {

namespace {

constexpr uint32_t kReadBlock = 1000;
// Also bounds how long the reader takes to notice a stop request on a quiet line, since it looks
// at the flag once per round.
constexpr int kReadTimeoutMs = 100;
// Disconnect waits on the user-interface thread, so this is the longest the window stands still
// for a reader that does not end.
constexpr auto kStopWait = std::chrono::milliseconds(3000);

enum class LineState { Quiet, Data, Gone, Stop };

// Waits up to ms for bytes, or for the program's end (stopFd readable). A line
// that has gone (an unplugged adapter, a closed other end) reads as end of
// file for ever; the port's Read would keep retrying it, so the reader stops
// before it reads from such a line.
LineState WaitForLine(int fd, int stopFd, int ms) {
  pollfd p[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
  int ready = ::poll(p, 2, ms);
  if (ready < 0) return errno == EINTR ? LineState::Quiet : LineState::Gone;
  if (ready == 0) return LineState::Quiet;
  // Tested before the line itself, so the program's end wins when both descriptors are ready.
  if (p[1].revents & POLLIN) return LineState::Stop;
  if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return LineState::Gone;
  return LineState::Data;
}

}  // namespace

CTerminalBar::CTerminalBar(wxWindow* parent, IMainFrame& frame)
    : wxPanel(parent, wxID_ANY), m_frame(frame), m_nSpeed(kDefaultTerminalSpeed) {
  CreateToolBar();
  m_pView = new CTerminalCtrl(this, wxID_ANY);
  m_pView->SetKeyHandler([this](int key) { SendKey(key); });
  m_pView->SetContextMenuHandler([this](wxContextMenuEvent& event) { OnContextMenu(event); });

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_pToolBar, 0, wxEXPAND);
  // The border of 1 leaves room around the view for the frame that OnPaint draws.
  sizer->Add(m_pView, 1, wxEXPAND | wxALL, 1);
  SetSizer(sizer);

  const int commands[] = {ID_TERMINAL_CONNECT, ID_TERMINAL_DISCONNECT, ID_TERMINAL_ECHO,
                          ID_EDIT_COPY,        ID_EDIT_PASTE,          ID_EDIT_CLEAR,
                          ID_EDIT_SELECT_ALL,  ID_VIEW_TERMINAL};
  for (int id : commands) {
    Bind(wxEVT_MENU, &CTerminalBar::OnCommand, this, WxId(id));
    Bind(wxEVT_UPDATE_UI, &CTerminalBar::OnUpdateCommand, this, WxId(id));
  }
  // The speed box needs only the update handler here; its choice event is bound in CreateToolBar.
  Bind(wxEVT_UPDATE_UI, &CTerminalBar::OnUpdateCommand, this, WxId(ID_TERMINAL_SPEED));
  Bind(wxEVT_CONTEXT_MENU, &CTerminalBar::OnContextMenu, this);
  Bind(wxEVT_SHOW, &CTerminalBar::OnShow, this);
  Bind(wxEVT_SET_FOCUS, &CTerminalBar::OnSetFocus, this);
  Bind(wxEVT_PAINT, &CTerminalBar::OnPaint, this);
}

CTerminalBar::~CTerminalBar() {
  // The reader posts to this object through the link, so it has to let go of the pane before the
  // window is destroyed.
  if (IsConnected()) Disconnect();
}

void CTerminalBar::CreateToolBar() {
  m_pToolBar =
      new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT);
  wxSize size(16, 16);
  m_pToolBar->AddTool(WxId(ID_TERMINAL_CONNECT), "Connect",
                      wxArtProvider::GetBitmap(wxART_GO_FORWARD, wxART_TOOLBAR, size), "Connect");
  m_pToolBar->AddTool(WxId(ID_TERMINAL_DISCONNECT), "Disconnect",
                      wxArtProvider::GetBitmap(wxART_CROSS_MARK, wxART_TOOLBAR, size),
                      "Disconnect");
  m_pSpeedBox = new wxChoice(m_pToolBar, WxId(ID_TERMINAL_SPEED));
  // Entries stand in the order of kTerminalSpeeds; SelectSpeedInBox and OnSpeedChosen use the box
  // index as the table index.
  for (int speed : kTerminalSpeeds) m_pSpeedBox->Append(wxString::Format("%d", speed));
  m_pSpeedBox->Bind(wxEVT_CHOICE, &CTerminalBar::OnSpeedChosen, this);
  m_pToolBar->AddControl(m_pSpeedBox, "Speed");
  m_pToolBar->AddCheckTool(WxId(ID_TERMINAL_ECHO), "Toggle Echo",
                           wxArtProvider::GetBitmap(wxART_REPORT_VIEW, wxART_TOOLBAR, size),
                           wxNullBitmap, "Toggle Echo");
  m_pToolBar->Realize();
  SelectSpeedInBox();
}

// A speed that is not in the table leaves the box's selection as it was, while m_nSpeed still
// holds the value for the next connection.
void CTerminalBar::SelectSpeedInBox() {
  for (size_t i = 0; i < kTerminalSpeeds.size(); ++i) {
    if (kTerminalSpeeds[i] == m_nSpeed) m_pSpeedBox->SetSelection(static_cast<int>(i));
  }
}

void CTerminalBar::SetSpeed(int speed) {
  // The speed reaches the port only in OpenPort, so a change during a connection would show a
  // speed that is not in use.
  if (IsConnected()) return;
  m_nSpeed = speed;
  SelectSpeedInBox();
}

// ---- connection ----

bool CTerminalBar::OpenPort(Link& link) {
  const std::string& port = m_frame.GetPortList().GetSelectedSerialPort();
  // The steps run in order and the first failure ends the chain. Attach comes last because it
  // needs the descriptor of the opened reader.
  return link.reader.Open(port.c_str(), 0, 0, false) == 0 &&
         link.reader.Configure(static_cast<uint32_t>(m_nSpeed), 8, quarlet::kNoParity,
                               quarlet::kOneStopBit) == 0 &&
         link.reader.SetHandshake(quarlet::kHandshakeDtrOn) == 0 &&
         link.reader.SetMask(quarlet::kEvRxChar) == 0 &&
         link.reader.SetReadTimeout(quarlet::kReadTimeoutInterval, kReadTimeoutMs) == 0 &&
         link.writer.Attach(link.reader.Fd(), false) == 0;
}

bool CTerminalBar::Connect() {
  if (IsConnected()) return true;
  auto link = std::make_shared<Link>();
  COwnedThreads& threads = COwnedThreads::Instance();
  // stopFd and pane are filled in before the thread starts; the reader uses stopFd without the
  // lock, so it must not change afterwards.
  link->stopFd = threads.StopFd();
  link->pane = this;
  if (!OpenPort(*link) || threads.Start([link] { ReadLoop(link); }) != 0) {
    link->writer.Close();
    link->reader.Close();
    ShowConnectError();
    return false;
  }
  // The reader may already have ended here. Its Disconnect call is only queued for this thread, so
  // it runs after m_pLink is set and finds the link.
  m_pLink = link;
  return true;
}

void CTerminalBar::ReadLoop(std::shared_ptr<Link> link) {
  char buffer[kReadBlock];
  for (;;) {
    uint32_t count = 0;
    LineState state = WaitForLine(link->reader.Fd(), link->stopFd, kReadTimeoutMs);
    if (state == LineState::Stop) {
      std::lock_guard<std::mutex> guard(link->lock);
      // Keeps the code after the loop from asking the pane to disconnect while the program is
      // ending.
      link->stop = true;
      break;
    }
    if (state == LineState::Gone) break;
    if (state == LineState::Data) {
      uint32_t error = link->reader.Read(buffer, kReadBlock, &count, quarlet::kSerialInfinite);
      // A timeout is no failure: whatever count holds is shown and the loop goes on.
      if (error != 0 && error != quarlet::kSerialErrorTimeout) break;
    }
    // The lock covers both the test of the pane and the posting, so Disconnect cannot let go in
    // between. The bytes are copied because the buffer is reused at once: a burst of 2500 bytes
    // takes at least three rounds of up to 1000.
    std::lock_guard<std::mutex> guard(link->lock);
    if (count > 0 && link->pane)
      link->pane->CallAfter(
          [pane = link->pane, bytes = std::string(buffer, count)] { pane->ShowReceived(bytes); });
    if (link->stop) break;
  }
  // Closed before finished is set, so a Disconnect that sees the flag knows the port's reader is
  // closed.
  link->reader.Close();
  std::lock_guard<std::mutex> guard(link->lock);
  link->finished = true;
  link->ended.notify_all();
  // A port that failed closes itself; a pane that already let go ignores it.
  if (link->pane && !link->stop) {
    CTerminalBar* pane = link->pane;
    pane->CallAfter([pane, link] {
      // If the user has connected again meanwhile, m_pLink is another link and the new connection
      // stays open.
      if (pane->m_pLink == link) pane->Disconnect();
    });
  }
}

void CTerminalBar::Disconnect() {
  // Emptying m_pLink first makes the pane count as disconnected at once; a second call finds no
  // link and returns.
  std::shared_ptr<Link> link = std::move(m_pLink);
  if (!link) return;
  wxBusyCursor wait;
  // The wait below releases this lock while it sleeps; otherwise the reader could neither see stop
  // nor set finished.
  std::unique_lock<std::mutex> guard(link->lock);
  link->stop = true;
  link->pane = nullptr;
  // A reader that has not ended by then closes its port when its read returns.
  link->ended.wait_for(guard, kStopWait, [&link] { return link->finished; });
  guard.unlock();
  link->writer.Close();
}

// ---- sending ----

bool CTerminalBar::WriteBytes(std::string_view bytes) {
  if (!m_pLink) return false;
  uint32_t written = 0;
  // A partial write counts as a failure too, so the callers beep and echo nothing.
  return m_pLink->writer.Write(bytes.data(), static_cast<uint32_t>(bytes.size()), &written,
                               quarlet::kSerialInfinite) == 0 &&
         written == bytes.size();
}

void CTerminalBar::SendKey(int key) {
  char byte = static_cast<char>(key);
  if (!WriteBytes(std::string_view(&byte, 1))) {
    ErrorBeep();
    return;
  }
  // Echo comes only after a successful write, so the view does not show a key that was not sent.
  if (m_bEcho) m_pView->WriteText(EchoOfSent(std::string_view(&byte, 1)), false);
}

void CTerminalBar::SendPastedText(std::string_view clipboardText) {
  std::string bytes = PasteBytes(clipboardText);
  if (!WriteBytes(bytes)) {
    ErrorBeep();
    return;
  }
  // Echoes the converted bytes, not the clipboard's text, so the view reflects what was sent.
  if (m_bEcho) m_pView->WriteText(EchoOfSent(bytes), false);
}

void CTerminalBar::ShowConnectError() {
  wxMessageBox("Could not open connection to target device!", wxTheApp->GetAppDisplayName(),
               wxOK | wxICON_ERROR, this);
}

void CTerminalBar::ErrorBeep() { wxBell(); }

// ---- commands ----

void CTerminalBar::OnCommand(wxCommandEvent& event) {
  switch (WxId(event.GetId())) {
    case WxId(ID_TERMINAL_CONNECT): Connect(); break;
    case WxId(ID_TERMINAL_DISCONNECT): Disconnect(); break;
    case WxId(ID_TERMINAL_ECHO): m_bEcho = !m_bEcho; break;
    case WxId(ID_EDIT_COPY): m_pView->Copy(); break;
    case WxId(ID_EDIT_PASTE): {
      wxTextDataObject data;
      if (wxTheClipboard->Open()) {
        bool got = wxTheClipboard->GetData(data);
        // Released before sending, so a slow write does not keep other programs from the
        // clipboard.
        wxTheClipboard->Close();
        if (got) SendPastedText(FromWx(data.GetText()));
      }
      break;
    }
    case WxId(ID_EDIT_CLEAR): m_pView->ClearScreen(); break;
    case WxId(ID_EDIT_SELECT_ALL): m_pView->SelectAll(); break;
    case WxId(ID_VIEW_TERMINAL):
      // Takes the keyboard focus out of the pane before it is hidden.
      if (wxWindow* top = wxGetTopLevelParent(this)) top->SetFocus();
      m_frame.ShowPane(this, false);
      break;
    default: event.Skip(); break;
  }
}

void CTerminalBar::OnUpdateCommand(wxUpdateUIEvent& event) {
  switch (WxId(event.GetId())) {
    case WxId(ID_TERMINAL_CONNECT): event.Enable(!IsConnected()); break;
    case WxId(ID_TERMINAL_DISCONNECT): event.Enable(IsConnected()); break;
    case WxId(ID_TERMINAL_SPEED): event.Enable(!IsConnected()); break;
    case WxId(ID_TERMINAL_ECHO):
      event.Enable(true);
      event.Check(m_bEcho);
      break;
    case WxId(ID_EDIT_COPY):
      // Equal ends mean an empty selection, with nothing to copy.
      event.Enable(m_pView->GetSelectionStart() != m_pView->GetSelectionEnd());
      break;
    // Does not depend on the connection: pasting while disconnected fails in WriteBytes and beeps.
    case WxId(ID_EDIT_PASTE): event.Enable(TheClipboardText().HoldsText()); break;
    default: event.Enable(true); break;
  }
}

void CTerminalBar::OnSpeedChosen(wxCommandEvent& event) {
  int index = event.GetSelection();
  // The lower bound rejects the -1 that stands for no selection.
  if (!IsConnected() && index >= 0 && index < static_cast<int>(kTerminalSpeeds.size()))
    m_nSpeed = kTerminalSpeeds[static_cast<size_t>(index)];
}

void CTerminalBar::OnContextMenu(wxContextMenuEvent& event) {
  wxMenu menu;
  AppendMenuItems(menu, {{ID_EDIT_COPY, "&Copy"},
                         {ID_EDIT_PASTE, "&Paste"},
                         {ID_EDIT_CLEAR, "&Clear"},
                         kMenuSeparator,
                         {ID_EDIT_SELECT_ALL, "Select &All"},
                         kMenuSeparator,
                         {ID_VIEW_TERMINAL, "&Hide"}});
  PopupMenuAtScreenPoint(*this, menu, event.GetPosition());
  SetFocus();
}

void CTerminalBar::OnShow(wxShowEvent& event) {
  if (event.IsShown()) SelectSpeedInBox();
  event.Skip();
}

void CTerminalBar::OnSetFocus(wxFocusEvent&) { m_pView->SetFocus(); }

// Inflating by 1 takes in the sizer's border: a view at (1, 31) of 200 by 100 gives a frame at (0,
// 30) of 202 by 102.
void CTerminalBar::OnPaint(wxPaintEvent&) { PaintPaneFrame(*this, m_pView->GetRect().Inflate(1)); }

}  // namespace obrenta
