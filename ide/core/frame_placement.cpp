#include "ide/core/frame_placement.h"

namespace obrenta {

void CFramePlacement::Restore(const WindowPlacement& placement) {
  m_normal = placement.normal;
  m_bKnown = true;
  // A maximised window is where it is meant to be; the manager does not move
  // it. Its normal rectangle stands until the window comes back from it.
  m_state = placement.maximized ? State::kMaximizing : State::kRestoring;
}

void CFramePlacement::Maximized() {
  if (m_state == State::kMaximizing) m_state = State::kMaximized;
}

std::optional<Rect> CFramePlacement::BackFromMaximized(const Rect& normal) {
  if (m_state != State::kMaximized) return std::nullopt;
  m_state = State::kPlaced;
  if (normal == m_normal) return std::nullopt;
  return m_normal;
}

void CFramePlacement::Activated() {
  if (m_state == State::kRestoring) m_state = State::kShown;
}

void CFramePlacement::PlacedByProgram(const Rect& normal) {
  m_state = State::kPlaced;
  m_normal = normal;
  m_bKnown = true;
}

std::optional<Rect> CFramePlacement::Moved(const Rect& normal, bool byUser) {
  // Until the window shows maximised, only the user places it.
  if (m_state == State::kMaximizing && !byUser) return std::nullopt;
  if (m_state == State::kRestoring && !byUser && !IsAtTarget(normal)) {
    m_state = State::kShown;
    return m_normal;
  }
  PlacedByProgram(normal);  // the place stands, whoever chose it
  return std::nullopt;
}

void CFramePlacement::Resized(const Rect& normal) {
  if (m_state == State::kPlaced) m_normal = normal;
}

std::optional<WindowPlacement> CFramePlacement::ToSave(const Rect& current, bool maximized,
                                                       bool hidden) const {
  Rect normal = m_bKnown ? m_normal : current;
  if (maximized) return WindowPlacement{normal, true};
  bool placed = m_state == State::kPlaced;
  if (hidden) return placed ? std::optional(WindowPlacement{normal, false}) : std::nullopt;
  if (!placed && !IsAtTarget(current)) return std::nullopt;
  return WindowPlacement{current, false};
}

}  // namespace obrenta
