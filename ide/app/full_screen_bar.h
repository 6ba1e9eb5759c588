// The small floating window that full-screen mode shows above the frame:
// its one button ends full-screen mode, as the Full Screen command does.
#pragma once

#include <wx/frame.h>

namespace obrenta {

class CFullScreenBar : public wxFrame {
 public:
  // A bar for the frame, near the top right corner of the frame's screen.
  explicit CFullScreenBar(wxFrame* frame);

 private:
  // The button, the frame's keys pressed here and closing the bar all run
  // the frame's Full Screen command.
  void RunInFrame(int wxId);
  wxFrame* m_pFrame;
};

// Full-screen mode of a frame: the bar shows while it lasts; the command
// (and so its key) toggles.
class CFullScreenMode {
 public:
  void Toggle(wxFrame& frame);

 private:
  CFullScreenBar* m_pBar = nullptr;  // while in full-screen mode
};

}  // namespace obrenta
