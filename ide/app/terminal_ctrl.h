// The terminal pane's view: shows what the module sends as on a simple
// character terminal (the screen model of the core), with the cursor as a
// block. It never inserts typed characters itself: every character typed
// goes to the pane, which sends it.
#pragma once

#include <functional>
#include <string_view>

#include <wx/stc/stc.h>

#include "ide/core/terminal_screen.h"

namespace obrenta {

class CTerminalCtrl : public wxStyledTextCtrl {
 public:
  CTerminalCtrl(wxWindow* parent, wxWindowID id);

  // Receives every character typed into the view.
  void SetKeyHandler(std::function<void(int key)> handler) { m_keyHandler = std::move(handler); }
  // Forwarded context-menu requests.
  void SetContextMenuHandler(std::function<void(wxContextMenuEvent&)> handler) {
    m_contextMenuHandler = std::move(handler);
  }

  // Shows bytes at the cursor. Quiet (received data) holds the drawing
  // back until all bytes are shown.
  void WriteText(std::string_view bytes, bool quiet);
  // Everything cleared, the cursor at line 0, column 0.
  void ClearScreen();

  const CTerminalScreen& Screen() const { return m_screen; }

 private:
  void ShowLinesFrom(int firstLine);
  void PlaceCursor();
  void OnChar(wxKeyEvent& event);
  void OnKeyDown(wxKeyEvent& event);

  CTerminalScreen m_screen;
  std::function<void(int)> m_keyHandler;
  std::function<void(wxContextMenuEvent&)> m_contextMenuHandler;
};

}  // namespace obrenta
