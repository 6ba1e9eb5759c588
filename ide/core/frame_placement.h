// The main window's placement as the window's events move it, kept apart
// from the window: a small state machine that the frame feeds with what
// happens to it and asks what to save.
//
// A window manager may put a new window somewhere else when it first shows
// it: the first such move after a restore sends the window back, once.
// Only a window that was really placed is saved: still at its place, moved
// by the user after that, put somewhere by the program, or maximised. The
// rectangle kept for a maximised (or full-screen, or minimised) window is the
// last one it had in its normal state.
//
// A window shown maximised at once has never had its normal rectangle in the
// manager's eyes: the first time it comes back to its normal state, it is
// put at the saved one.
#pragma once

#include <optional>

#include "ide/core/frame_layout.h"

namespace obrenta {

class CFramePlacement {
 public:
  enum class State {
    kPlaced,      // where the program or the user put it
    kRestoring,   // put at its saved place, not yet shown by the manager
    kShown,       // shown (or sent back) but not yet seen at a place
    kMaximizing,  // put at its saved place maximised, not yet shown so
    kMaximized,   // shown maximised at once, never yet in its normal state
  };

  // The window is put at its saved placement as it shows.
  void Restore(const WindowPlacement& placement);
  // The window was activated, so the manager has placed it: later moves are the user's.
  void Activated();
  // The window is seen maximised.
  void Maximized();
  // The window is seen in its normal state with this rectangle: after it was
  // shown maximised at once, the first time, the saved rectangle to put it
  // at (none when it is there); else none.
  std::optional<Rect> BackFromMaximized(const Rect& normal);
  // The program put the window's normal rectangle somewhere itself.
  void PlacedByProgram(const Rect& normal);
  // The window, in its normal state, now has this rectangle: moved or sized
  // by the user while `byUser` (dragging it), else by the window manager or
  // the user. The rectangle to send it back to, or none when it stays.
  std::optional<Rect> Moved(const Rect& normal, bool byUser);
  // The window's size changed in its normal state. Only a placed window
  // takes it: the manager sizes a new window before it moves it.
  void Resized(const Rect& normal);
  // What to save for a window now at current, maximised or not, hidden
  // (full screen or minimised) or not; none when it was not really placed.
  std::optional<WindowPlacement> ToSave(const Rect& current, bool maximized, bool hidden) const;

  State GetState() const { return m_state; }

 private:
  bool IsAtTarget(const Rect& r) const { return r.x == m_normal.x && r.y == m_normal.y; }

  State m_state = State::kPlaced;
  Rect m_normal;  // the last normal rectangle, or the one being restored
  bool m_bKnown = false;
};

}  // namespace obrenta
