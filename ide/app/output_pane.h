// The "Output" pane: a read-only text in a fixed-pitch font that shows the
// lines of the tool runs and the environment's notices; a double click on a
// diagnostic line opens its file at its line and column.
#pragma once

#include <string>
#include <string_view>

#include <wx/panel.h>
#include <wx/stc/stc.h>

namespace obrenta {

class IMainFrame;

class COutputViewBar : public wxPanel {
 public:
  COutputViewBar(wxWindow* parent, IMainFrame& frame);

  // Appends one line; a leading "\r" replaces the last line shown.
  void AppendLine(std::string_view line);
  void ClearOutput();
  // Opens the source place that the line holding position names.
  virtual void GoToErrorLine(int position);

  wxStyledTextCtrl* GetCtrl() { return m_ctrlOutput; }
  // The text shown, one entry per line (without line ends).
  std::vector<std::string> Lines() const;

 private:
  void OnDoubleClick(wxStyledTextEvent& event);
  void OnContextMenu(wxContextMenuEvent& event);
  void OnPaint(wxPaintEvent& event);
  void OnSetFocus(wxFocusEvent& event);
  void OnCopy(wxCommandEvent& event);
  void OnClear(wxCommandEvent& event);
  void OnGoToError(wxCommandEvent& event);
  void OnHide(wxCommandEvent& event);
  void OnUpdateAlwaysEnabled(wxUpdateUIEvent& event);
  // The file a diagnostic names: absolute as it stands, relative against
  // the project folder and then the current directory; empty when none exists.
  std::string ResolveSourceFile(const std::string& name) const;

  IMainFrame& m_frame;
  wxStyledTextCtrl* m_ctrlOutput = nullptr;
};

}  // namespace obrenta
