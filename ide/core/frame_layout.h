// Window-free parts of the main window's layout: the shortened names of the
// recent lists, and the window placement kept in the workspace and brought
// back onto a visible screen.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ide/core/settings.h"

namespace obrenta {

// The recent lists show names of at most this many characters.
constexpr size_t kRecentDisplayLength = 30;

// A path shortened to at most maxLength characters for a menu: the path
// itself when it fits; else its first folder, "...", and as many of its last
// parts as fit ("/home/.../demo/main.c"); else the file name alone, cut to
// maxLength when even that is too long.
std::string ShortenDisplayName(std::string_view path, size_t maxLength = kRecentDisplayLength);

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

struct WindowPlacement {
  Rect normal;  // position and size when not maximised
  bool maximized = false;
  bool operator==(const WindowPlacement&) const = default;
};

// The placement in the workspace settings, none when absent or unreadable.
std::optional<WindowPlacement> LoadWindowPlacement(const ISettings& settings);
void SaveWindowPlacement(ISettings& settings, const WindowPlacement& placement);

// Brings a window back to its saved place. A window manager may put a new
// window somewhere else when it first shows it: the first move after the
// window shows sends it back, once. The placement may be saved only from a
// window that was really placed: still at its place, moved by the user after
// that, or put somewhere by the program.
class CPlacementRestore {
 public:
  // The window is put at the rectangle's place as it shows.
  void Start(const Rect& target);
  // The window was activated, so the manager has placed it: later moves are the user's.
  void Settled() { m_bSettling = false; }
  // The program put the window somewhere itself.
  void PlacedByProgram() { m_bPlaced = true; }
  // The window was moved to (x, y) by someone else: the user while `byUser`
  // (dragging it), else the window manager or the user. The place to send
  // it back to, or none when it stays.
  std::optional<Rect> OnMovedTo(int x, int y, bool byUser);
  // Whether the placement of the window, now at (x, y), may be saved.
  bool MaySave(int x, int y) const { return m_bPlaced || IsAtTarget(x, y); }

 private:
  bool IsAtTarget(int x, int y) const { return m_target.x == x && m_target.y == y; }

  Rect m_target;
  bool m_bPlaced = true;
  bool m_bSettling = false;
};

// Moves (and if need be shrinks) a window rectangle so that it lies on the
// screen it overlaps most, or on the first screen when it overlaps none.
// With no screens the rectangle stays as it is.
Rect KeepOnScreen(const Rect& window, const std::vector<Rect>& screens);

}  // namespace obrenta
