// Focus moves the program makes once the event being handled is done: a
// document opened from the Project Explorer or from an Output line, a tab
// clicked or the frame's first activation give an editor the keys. The user
// may have chosen another place before the move comes (on a loaded machine
// a click into a pane can be handled first): then the move is dropped.
#pragma once

#include <functional>

#include <wx/defs.h>
#include <wx/frame.h>
#include <wx/aui/tabmdi.h>
#include <wx/eventfilter.h>
#include <wx/window.h>

namespace obrenta {

class CDeferredFocus : public wxEventFilter {
 public:
  // The frame whose document area holds the editors. The filter that sees
  // the user's clicks is registered for the object's lifetime.
  explicit CDeferredFocus(wxAuiMDIParentFrame& frame);
  ~CDeferredFocus() override;
  CDeferredFocus(const CDeferredFocus&) = delete;
  CDeferredFocus& operator=(const CDeferredFocus&) = delete;

  // Gives target the keyboard focus after the current event, unless a mouse
  // button was pressed meanwhile or the focus left for a window outside the
  // document area (a pane, the find box). Moves of the focus within the
  // document area are the toolkit's own (a new tab row) and are overridden.
  void FocusAfterEvent(wxWindow* target);
  // The same for a move that finds its target only when it comes; it dies
  // with owner.
  void MoveAfterEvent(wxEvtHandler* owner, std::function<void()> move);

  int FilterEvent(wxEvent& event) override;

 private:
  bool IsInDocumentArea(const wxWindow* window) const;

  wxAuiMDIParentFrame& m_frame;
  unsigned m_presses = 0;  // mouse button presses seen so far
};

}  // namespace obrenta
