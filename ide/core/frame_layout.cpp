/*
 * Shortens paths for menus and keeps the main window's placement as text in the workspace
 * settings. A placement is saved as five numbers joined by commas, and loading takes it only when
 * all five can be read and the size is not too small. KeepOnScreen works apart from the settings:
 * it picks a screen by overlap, then fits each axis by itself.
 */
#include "ide/core/frame_layout.h"

#include <algorithm>
#include <cstdio>

namespace obrenta {

namespace {

// Both spans must be positive before they are multiplied: two negative ones, from rectangles apart
// on both axes, would give a positive area.
long long OverlapArea(const Rect& a, const Rect& b) {
  long long w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  long long h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  return w > 0 && h > 0 ? w * h : 0;
}

// One side of the rectangle brought within [start, start + extent).
void FitSpan(int& position, int& size, int start, int extent) {
  // The size is cut first, so that the upper bound of the clamp cannot fall below start. In a span
  // of 0 to 1920, position 1800 with size 400 becomes position 1520.
  size = std::min(size, extent);
  position = std::clamp(position, start, start + extent - size);
}

}  // namespace

std::string ShortenDisplayName(std::string_view path, size_t maxLength) {
  if (path.size() <= maxLength) return std::string(path);
  size_t lastSlash = path.rfind('/');
  std::string_view name = lastSlash == std::string_view::npos ? path : path.substr(lastSlash + 1);
  // A path without a slash always ends here, so below this line lastSlash is a real position.
  if (name.size() > maxLength) return std::string(name.substr(0, maxLength));
  // The first folder with its slashes ("/home/" or "C:/").
  size_t firstEnd = path.find('/', path[0] == '/' ? 1 : 0);
  std::string head = firstEnd == std::string_view::npos ? std::string()
                                                        : std::string(path.substr(0, firstEnd + 1));
  // Take whole parts from the end while the result fits.
  std::string_view tail = name;
  size_t cut = lastSlash;
  while (cut != std::string_view::npos && cut > 0) {
    // Stops at the slash that ends head, so no folder is shown twice. With maxLength 24,
    // "/home/user/work/demo/main.c" takes "demo/main.c" (6 + 4 + 11 = 21) but not
    // "work/demo/main.c" (26).
    size_t previous = path.rfind('/', cut - 1);
    if (previous == std::string_view::npos || previous < head.size()) break;
    std::string_view longer = path.substr(previous + 1);
    if (head.size() + 4 + longer.size() > maxLength) break;
    tail = longer;
    cut = previous;
  }
  std::string shortened = head + ".../" + std::string(tail);
  // The loop checks only longer tails; head and the bare name together may already be too long.
  return shortened.size() <= maxLength ? shortened : std::string(name);
}

std::optional<WindowPlacement> LoadWindowPlacement(const ISettings& settings) {
  std::string text = settings.GetString(kWorkspace, "WindowPlacement", "");
  WindowPlacement placement;
  int maximized = 0;
  Rect& r = placement.normal;
  if (std::sscanf(text.c_str(), "%d,%d,%d,%d,%d", &r.x, &r.y, &r.width, &r.height, &maximized) !=
          5 ||
      r.width < kMinPlacementWidth || r.height < kMinPlacementHeight)
    return std::nullopt;
  placement.maximized = maximized != 0;
  return placement;
}

void SaveWindowPlacement(ISettings& settings, const WindowPlacement& placement) {
  const Rect& r = placement.normal;
  settings.SetString(kWorkspace, "WindowPlacement",
                     std::to_string(r.x) + "," + std::to_string(r.y) + "," +
                         std::to_string(r.width) + "," + std::to_string(r.height) + "," +
                         (placement.maximized ? "1" : "0"));
}

Rect KeepOnScreen(const Rect& window, const std::vector<Rect>& screens) {
  if (screens.empty()) return window;
  const Rect* best = &screens.front();
  // Starting at 0 with a strict comparison keeps the first screen when none overlaps, and the
  // earlier one of two equal overlaps.
  long long bestArea = 0;
  for (const Rect& screen : screens)
    if (long long area = OverlapArea(window, screen); area > bestArea) {
      bestArea = area;
      best = &screen;
    }
  Rect fitted = window;
  FitSpan(fitted.x, fitted.width, best->x, best->width);
  FitSpan(fitted.y, fitted.height, best->y, best->height);
  return fitted;
}

}  // namespace obrenta
