// Window-free parts of the main window's layout: the shortened names of the
// recent lists, and the window placement kept in the workspace and brought
// back onto a visible screen (frame_placement.h follows it as the window moves).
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

// A window kept smaller than this (a sliver an earlier version saved) is not
// brought back: it would show no more than its title.
constexpr int kMinPlacementWidth = 320;
constexpr int kMinPlacementHeight = 200;

// The placement in the workspace settings, none when absent, unreadable or
// smaller than the least size above.
std::optional<WindowPlacement> LoadWindowPlacement(const ISettings& settings);
void SaveWindowPlacement(ISettings& settings, const WindowPlacement& placement);

// Moves (and if need be shrinks) a window rectangle so that it lies on the
// screen it overlaps most, or on the first screen when it overlaps none.
// With no screens the rectangle stays as it is.
Rect KeepOnScreen(const Rect& window, const std::vector<Rect>& screens);

}  // namespace obrenta
