#include "ide/app/terminal_ctrl.h"

#include <algorithm>

#include <wx/utils.h>

#include "ide/app/editor_text.h"

namespace obrenta {

CTerminalCtrl::CTerminalCtrl(wxWindow* parent, wxWindowID id) : wxStyledTextCtrl(parent, id) {
  wxFont font(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE));
  StyleSetFont(wxSTC_STYLE_DEFAULT, font);
  StyleClearAll();
  SetEOLMode(wxSTC_EOL_LF);
  SetMarginWidth(0, 0);
  SetMarginWidth(1, 0);
  SetUseTabs(false);
  SetWrapMode(wxSTC_WRAP_NONE);
  SetScrollWidthTracking(true);
  SetCaretStyle(wxSTC_CARETSTYLE_BLOCK);
  SetCaretPeriod(0);
  UsePopUp(wxSTC_POPUP_NEVER);
  SetUndoCollection(false);
  SetReadOnly(true);
  SetSTCFocus(true);
  Bind(wxEVT_CHAR, &CTerminalCtrl::OnChar, this);
  Bind(wxEVT_KEY_DOWN, &CTerminalCtrl::OnKeyDown, this);
  // The cursor block stays visible while the keyboard focus is elsewhere.
  Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
    event.Skip();
    CallAfter([this] { SetSTCFocus(true); });
  });
  Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& event) {
    if (m_contextMenuHandler) m_contextMenuHandler(event);
  });
}

void CTerminalCtrl::WriteText(std::string_view bytes, bool quiet) {
  int firstLine = m_screen.CursorLine();
  size_t droppedBefore = m_screen.DroppedLines();
  if (quiet) Freeze();
  for (int bells = m_screen.Write(bytes); bells > 0; --bells) wxBell();
  // The lines that the screen dropped leave the view too (those below the
  // first changed line are replaced anyway).
  auto dropped = static_cast<int>(
      std::min(m_screen.DroppedLines() - droppedBefore, static_cast<size_t>(firstLine)));
  if (dropped > 0) {
    SetReadOnly(false);
    DeleteRange(0, PositionFromLine(dropped));
    SetReadOnly(true);
  }
  ShowLinesFrom(firstLine - dropped);
  PlaceCursor();
  if (quiet) Thaw();
  Refresh();
  Update();
}

void CTerminalCtrl::ClearScreen() {
  m_screen.Clear();
  SetReadOnly(false);
  ClearAll();
  SetReadOnly(true);
  PlaceCursor();
}

// Only the cursor's line and those below it change: the cursor never moves up.
void CTerminalCtrl::ShowLinesFrom(int firstLine) {
  const auto& lines = m_screen.Lines();
  std::string text;
  for (size_t i = static_cast<size_t>(firstLine); i < lines.size(); ++i) {
    if (i > static_cast<size_t>(firstLine)) text += '\n';
    text += lines[i];
  }
  SetReadOnly(false);
  SetTargetRange(PositionFromLine(firstLine), GetLength());
  ReplaceTarget(ToWx(text));
  SetReadOnly(true);
}

void CTerminalCtrl::PlaceCursor() {
  int line = m_screen.CursorLine();
  int position = PositionFromLine(line);
  int column = m_screen.CursorColumn();
  // Characters of 0x80 and above take two bytes in the control.
  position = column > 0 ? PositionRelative(position, column) : position;
  if (position == 0 && (line > 0 || column > 0)) position = GetLineEndPosition(line);
  GotoPos(position);
}

void CTerminalCtrl::OnChar(wxKeyEvent& event) {
  int key = event.GetUnicodeKey();
  if (key == WXK_NONE) key = event.GetKeyCode();
  if (key >= 0 && key <= 0xFF && m_keyHandler) m_keyHandler(key);
}

// Keys that the control would turn into edits go to the pane as their
// character codes (Delete has none); the others keep their meaning in the view.
void CTerminalCtrl::OnKeyDown(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_DELETE: return;
    case WXK_BACK:
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
    case WXK_TAB:
    case WXK_ESCAPE:
      if (m_keyHandler) {
        m_keyHandler(event.GetKeyCode() == WXK_NUMPAD_ENTER ? WXK_RETURN : event.GetKeyCode());
      }
      return;
    default: event.Skip();
  }
}

}  // namespace obrenta
