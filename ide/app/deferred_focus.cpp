/*
 * Counts mouse presses through an application-wide event filter and compares that count, and the
 * focused window, at the time a focus move is queued and again when it runs.
 */
#include "ide/app/deferred_focus.h"

namespace obrenta {

CDeferredFocus::CDeferredFocus(wxAuiMDIParentFrame& frame) : m_frame(frame) {
  wxEvtHandler::AddFilter(this);
}

CDeferredFocus::~CDeferredFocus() { wxEvtHandler::RemoveFilter(this); }

int CDeferredFocus::FilterEvent(wxEvent& event) {
  wxEventType type = event.GetEventType();
  if (type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN || type == wxEVT_MIDDLE_DOWN ||
      type == wxEVT_LEFT_DCLICK || type == wxEVT_RIGHT_DCLICK || type == wxEVT_MIDDLE_DCLICK)
    ++m_presses;
  return Event_Skip;
}

bool CDeferredFocus::IsInDocumentArea(const wxWindow* window) const {
  const wxWindow* area = m_frame.GetClientWindow();
  for (; window && area; window = window->GetParent())
    if (window == area) return true;
  return false;
}

void CDeferredFocus::MoveAfterEvent(wxEvtHandler* owner, std::function<void()> move) {
  // A pending call dies with its owner, and the filter outlives the windows
  // of the frame that holds it.
  owner->CallAfter(
      [this, move = std::move(move), presses = m_presses, before = wxWindow::FindFocus()] {
        // Any press handled while the move waited has changed the count, even a press that left
        // the focus where it was.
        if (m_presses != presses) return;
        wxWindow* now = wxWindow::FindFocus();
        // A focus that went to no window at all counts as outside the document area, since
        // IsInDocumentArea(nullptr) is false, and drops the move.
        if (now != before && !IsInDocumentArea(now)) return;
        move();
      });
}

void CDeferredFocus::FocusAfterEvent(wxWindow* target) {
  MoveAfterEvent(target, [target] { target->SetFocus(); });
}

}  // namespace obrenta
