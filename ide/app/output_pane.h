// The "Output" pane: a read-only text in a fixed-pitch font that shows the
// lines of the tool runs and the environment's notices; a double click on a
// diagnostic line opens its file at its line and column. Lines come through
// a feed and are shown a slice at a time while the program is idle, a long
// line cut to its first part, so the window keeps answering whatever a tool
// prints; Copy and Go To Error take a cut line's whole text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <wx/panel.h>
#include <wx/stc/stc.h>

#include "ide/core/output_feed.h"

namespace obrenta {

class IMainFrame;

class COutputViewBar : public wxPanel {
 public:
  COutputViewBar(wxWindow* parent, IMainFrame& frame, COutputFeed& feed);

  // Appends one line and shows it with everything queued before it; a
  // leading "\r" replaces the last line shown.
  void AppendLine(std::string_view line);
  // Empties the pane and drops the lines that wait for it.
  void ClearOutput();
  // Shows the next slice of the queued lines; true when more wait.
  bool ShowOutputSlice();
  // Opens the source place that the line holding position names.
  virtual void GoToErrorLine(int position);
  // Puts the selection on the clipboard, the whole text of the cut lines in it.
  void CopySelection();

  wxStyledTextCtrl* GetCtrl() { return m_ctrlOutput; }
  // The text shown, one entry per line (without line ends).
  std::vector<std::string> Lines() const;

 private:
  void OnIdle(wxIdleEvent& event);
  void OnDoubleClick(wxStyledTextEvent& event);
  void OnContextMenu(wxContextMenuEvent& event);
  void OnPaint(wxPaintEvent& event);
  void OnSetFocus(wxFocusEvent& event);
  void OnCopy(wxCommandEvent& event);
  void OnClear(wxCommandEvent& event);
  void OnGoToError(wxCommandEvent& event);
  void OnHide(wxCommandEvent& event);
  void OnUpdateAlwaysEnabled(wxUpdateUIEvent& event);
  // A line's text as shown, its line end included.
  std::string LineText(int line) const;
  // A line's whole text, its line end included: the text a cut line stands for.
  std::string WholeLineText(int line) const;
  // The whole text that the shown characters of line between the positions
  // from and to stand for.
  std::string WholeTextBetween(int line, int from, int to) const;
  // The file a diagnostic names: absolute as it stands, relative against
  // the project folder and then the current directory; empty when none exists.
  std::string ResolveSourceFile(const std::string& name) const;

  IMainFrame& m_frame;
  COutputFeed& m_feed;
  // The text of the slice being shown, as taken and as UTF-8: their memory
  // serves slice after slice.
  std::string m_sliceText;
  std::string m_utf8;
  wxStyledTextCtrl* m_ctrlOutput = nullptr;
  // Lines deleted at the top since the pane was made, less the lines put
  // there (the notice): a line found before a slice is that many lines
  // higher after it.
  long m_nLinesGoneAtTop = 0;
};

}  // namespace obrenta
