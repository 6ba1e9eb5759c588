// The "Terminal" pane: talks to the program running in the module over the
// selected serial port. A reader thread waits for incoming bytes while the
// pane is connected and hands every block to the user-interface thread;
// typed keys and pasted text are written through a second port object on
// the same open port.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/toolbar.h>

#include "ide/app/frame_api.h"
#include "ide/app/terminal_ctrl.h"
#include "loader/serial.h"

namespace obrenta {

class CTerminalBar : public wxPanel {
 public:
  CTerminalBar(wxWindow* parent, IMainFrame& frame);
  ~CTerminalBar() override;

  bool IsConnected() const { return m_pLink != nullptr; }
  // Opens the selected port and starts the reader; false (after the
  // message) when the port cannot be opened or set up.
  bool Connect();
  // Stops the reader and closes the port.
  void Disconnect();

  int Speed() const { return m_nSpeed; }
  // Selects a speed of the speed box (ignored while connected).
  void SetSpeed(int speed);
  void SetEcho(bool on) { m_bEcho = on; }

  // What a typed key sends: its one byte.
  void SendKey(int key);
  // What Paste sends: the clipboard's text with its line ends made CR.
  void SendPastedText(std::string_view clipboardText);
  // Shows received bytes.
  void ShowReceived(std::string_view bytes) { m_pView->WriteText(bytes, true); }

  CTerminalCtrl& View() { return *m_pView; }

 protected:
  // The message of a port that cannot be opened.
  virtual void ShowConnectError();
  // The error beep of a failed write.
  virtual void ErrorBeep();

 private:
  // The open port and what the reader thread shares with the pane. The
  // reader thread keeps it alive until it has ended, so a reader that does
  // not stop in time closes the port itself when its read returns; the
  // program's end stops and joins it (COwnedThreads).
  struct Link {
    quarlet::CTerminalSerial reader;
    quarlet::CTerminalSerial writer;
    std::mutex lock;
    bool stop = false;      // guarded by lock
    bool finished = false;  // guarded by lock
    std::condition_variable ended;
    CTerminalBar* pane = nullptr;  // guarded by lock; none once the pane let go
    int stopFd = -1;               // readable at the program's end
  };

  static void ReadLoop(std::shared_ptr<Link> link);
  bool OpenPort(Link& link);
  bool WriteBytes(std::string_view bytes);
  void CreateToolBar();
  void OnCommand(wxCommandEvent& event);
  void OnUpdateCommand(wxUpdateUIEvent& event);
  void OnSpeedChosen(wxCommandEvent& event);
  void OnContextMenu(wxContextMenuEvent& event);
  void OnShow(wxShowEvent& event);
  void OnSetFocus(wxFocusEvent& event);
  void OnPaint(wxPaintEvent& event);
  void SelectSpeedInBox();

  IMainFrame& m_frame;
  std::shared_ptr<Link> m_pLink;
  int m_nSpeed;
  bool m_bEcho = false;
  CTerminalCtrl* m_pView = nullptr;
  wxToolBar* m_pToolBar = nullptr;
  wxChoice* m_pSpeedBox = nullptr;
};

}  // namespace obrenta
