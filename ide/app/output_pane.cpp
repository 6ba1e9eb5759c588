/*
 * Shows the output of tool runs in a read-only text control and takes the user from a message to
 * the source line it names. Text waits in the output feed and reaches the control in slices, one
 * for each idle event, or all at once when a line is appended directly. The control may show less
 * of a line than the feed holds, so copying and error lookup ask the feed for the whole line first
 * and fall back on the shown text. Both sides go by the same line numbers, which is why clearing
 * empties both.
 */
#include "ide/app/output_pane.h"

#include <sys/stat.h>

#include <algorithm>

#include <wx/menu.h>
#include <wx/sizer.h>

#include "ide/app/frame_api.h"
#include "ide/app/pane_chrome.h"
#include "ide/core/byte_chars.h"
#include "ide/core/long_output_line.h"
#include "ide/core/output_lines.h"
#include "ide/core/project_paths.h"

namespace obrenta {

namespace {

// The run's text is 8-bit: byte n is character n.
wxString FromLatin1(std::string_view text) {
  // Passing the size keeps zero bytes inside the text; ToLatin1 does the same on the way back.
  return wxString(text.data(), wxConvISO8859_1, text.size());
}

std::string ToLatin1(const wxString& text) {
  const wxCharBuffer bytes = text.mb_str(wxConvISO8859_1);
  return std::string(bytes.data(), bytes.length());
}

// stat follows symbolic links, so a link to a regular file counts, while a folder or a device does
// not.
bool IsRegularFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

COutputViewBar::COutputViewBar(wxWindow* parent, IMainFrame& frame, COutputFeed& feed)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(100, 100), wxTAB_TRAVERSAL, "Output"),
      m_frame(frame),
      m_feed(feed) {
  m_feed.Clear();  // what it held was meant for an earlier pane
  m_ctrlOutput =
      new wxStyledTextCtrl(this, 1, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL);
  m_ctrlOutput->SetLexer(wxSTC_LEX_NULL);
  m_ctrlOutput->StyleSetFont(
      wxSTC_STYLE_DEFAULT,
      wxFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE).FaceName("Monospace")));
  m_ctrlOutput->StyleClearAll();
  // With the control's own menu off, OnContextMenu supplies the menu.
  m_ctrlOutput->UsePopUp(wxSTC_POPUP_NEVER);
  m_ctrlOutput->SetEOLMode(wxSTC_EOL_CRLF);
  // Read-only mode stops changes made by the program as well as typing, so ShowOutputSlice and
  // ClearOutput lift it around their edits.
  m_ctrlOutput->SetReadOnly(true);
  // The text is only ever appended to and cleared: keeping every change to
  // undo it would grow without end.
  m_ctrlOutput->SetUndoCollection(false);
  // Nothing listens to its changes: telling of each would copy every text
  // added or dropped once more, as wide characters.
  m_ctrlOutput->SetModEventMask(0);
  m_ctrlOutput->SetMarginWidth(1, 0);

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_ctrlOutput, 1, wxEXPAND | wxALL, 1);
  SetSizer(sizer);

  m_ctrlOutput->Bind(wxEVT_STC_DOUBLECLICK, &COutputViewBar::OnDoubleClick, this);
  m_ctrlOutput->Bind(wxEVT_CONTEXT_MENU, &COutputViewBar::OnContextMenu, this);
  Bind(wxEVT_IDLE, &COutputViewBar::OnIdle, this);
  Bind(wxEVT_PAINT, &COutputViewBar::OnPaint, this);
  Bind(wxEVT_SET_FOCUS, &COutputViewBar::OnSetFocus, this);
  Bind(wxEVT_MENU, &COutputViewBar::OnCopy, this, ID_EDIT_COPY);
  Bind(wxEVT_MENU, &COutputViewBar::OnClear, this, ID_EDIT_CLEAR);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { m_ctrlOutput->SelectAll(); }, ID_EDIT_SELECT_ALL);
  Bind(wxEVT_MENU, &COutputViewBar::OnGoToError, this, WxId(ID_GOTO_ERROR));
  Bind(wxEVT_MENU, &COutputViewBar::OnHide, this, WxId(ID_VIEW_OUTPUT));
  // Answers for these commands at the pane itself, so its menu entries stay enabled.
  for (int id : {static_cast<int>(ID_EDIT_COPY), static_cast<int>(ID_EDIT_CLEAR),
                 static_cast<int>(ID_EDIT_SELECT_ALL), static_cast<int>(WxId(ID_GOTO_ERROR)),
                 static_cast<int>(WxId(ID_VIEW_OUTPUT))})
    Bind(wxEVT_UPDATE_UI, &COutputViewBar::OnUpdateAlwaysEnabled, this, id);
}

// Empties the whole queue, not just this line: text queued earlier is shown first, and the new
// line is in the control on return.
void COutputViewBar::AppendLine(std::string_view line) {
  m_feed.Push(std::string(line));
  while (ShowOutputSlice()) {}
}

// Applies one slice in a fixed order: notice, dropped lines, replaced last line, new text. Each
// step changes the line numbers or the length that the next one reads. Returns whether more is
// waiting.
bool COutputViewBar::ShowOutputSlice() {
  // The text buffer is lent to the feed and taken back below, so its memory can serve the next
  // slice.
  OutputSlice slice = m_feed.TakeSlice(std::move(m_sliceText));
  wxStyledTextCtrl& ctrl = *m_ctrlOutput;
  ctrl.SetReadOnly(false);
  if (slice.addNotice) {
    ctrl.InsertText(0, wxString(COutputFeed::kDroppedLinesNotice) + "\r\n");
    // The notice pushes every line down by one, which counts as one line fewer gone.
    --m_nLinesGoneAtTop;
  }
  if (slice.dropLines > 0) {
    int first = static_cast<int>(slice.keptTopLines);
    int end = first + static_cast<int>(slice.dropLines);
    ctrl.DeleteRange(ctrl.PositionFromLine(first),
                     ctrl.PositionFromLine(end) - ctrl.PositionFromLine(first));
    m_nLinesGoneAtTop += static_cast<long>(slice.dropLines);
  }
  if (slice.replaceLast) {
    // The last line shown is the one before the empty line after the last CR LF.
    int start = ctrl.PositionFromLine(ctrl.GetLineCount() - 2);
    ctrl.DeleteRange(start, ctrl.GetLength() - start);
  }
  if (!slice.text.empty()) {
    // The control keeps its text as UTF-8: the text goes in as that, without
    // a detour through wide characters.
    Latin1ToUtf8(slice.text, m_utf8);
    // The length is in UTF-8 bytes, which can exceed that of slice.text: a byte of 0xE9 becomes
    // two.
    ctrl.AppendTextRaw(m_utf8.data(), static_cast<int>(m_utf8.size()));
    ctrl.DocumentEnd();
  }
  ctrl.SetReadOnly(true);
  m_sliceText = std::move(slice.text);
  return slice.more;
}

void COutputViewBar::OnIdle(wxIdleEvent& event) {
  event.Skip();
  // One slice for each idle event lets user input in between; asking for more keeps the events
  // coming until the queue is empty.
  if (m_feed.HasQueued() && ShowOutputSlice()) event.RequestMore();
}

void COutputViewBar::ClearOutput() {
  // Also drops text still queued, which would otherwise appear after the clearing.
  m_feed.Clear();
  m_ctrlOutput->SetReadOnly(false);
  m_ctrlOutput->ClearAll();
  m_ctrlOutput->SetReadOnly(true);
}

std::vector<std::string> COutputViewBar::Lines() const {
  std::vector<std::string> lines;
  // Stops before the last line, the empty one after the final CR LF.
  for (int i = 0; i + 1 < m_ctrlOutput->GetLineCount(); ++i)
    lines.push_back(ToLatin1(m_ctrlOutput->GetLineText(i)));
  return lines;
}

// An absolute name is only checked as it stands. A relative one is tried in the project's folder
// first and then from the process's current folder; an empty result means that no regular file was
// found.
std::string COutputViewBar::ResolveSourceFile(const std::string& name) const {
  if (name.empty()) return {};
  if (name.front() == '/') return IsRegularFile(name) ? name : std::string();
  if (CPelmoraProject* project = m_frame.GetProject(); project && !project->Folder().empty()) {
    std::string inProject = MakeAbsolutePath(project->Folder(), name);
    if (IsRegularFile(inProject)) return inProject;
  }
  return IsRegularFile(name) ? name : std::string();
}

std::string COutputViewBar::LineText(int line) const {
  int start = m_ctrlOutput->PositionFromLine(line);
  return ToLatin1(m_ctrlOutput->GetTextRange(start, start + m_ctrlOutput->LineLength(line)));
}

std::string COutputViewBar::WholeLineText(int line) const {
  // LineText includes the line end, so CR LF is added to the feed's line to give both the same
  // form. GoToErrorLine depends on this when it compares two readings of a line.
  std::optional<std::string> whole = m_feed.WholeLine(static_cast<size_t>(line));
  return whole ? *whole + "\r\n" : LineText(line);
}

// Positions in the control are UTF-8 bytes, while offsets in the whole line are characters. If the
// line starts at 10 and "aé" comes before position 13, the offset is 2, not 3.
std::string COutputViewBar::WholeTextBetween(int line, int from, int to) const {
  wxStyledTextCtrl& ctrl = *m_ctrlOutput;
  int start = ctrl.PositionFromLine(line);
  std::optional<std::string> whole = m_feed.WholeLine(static_cast<size_t>(line));
  if (!whole) return ToLatin1(ctrl.GetTextRange(from, to));
  // The shown text is 8-bit text: a character count is an offset in the line.
  return std::string(WholeTextOfShownRange(*whole, m_feed.ShownLineBytes(),
                                           static_cast<size_t>(ctrl.CountCharacters(start, from)),
                                           static_cast<size_t>(ctrl.CountCharacters(start, to))));
}

void COutputViewBar::CopySelection() {
  wxStyledTextCtrl& ctrl = *m_ctrlOutput;
  // Multiple and rectangular selections are copied just as shown, by the control.
  if (ctrl.GetSelections() > 1 || ctrl.SelectionIsRectangle()) return ctrl.Copy();
  int from = ctrl.GetSelectionStart(), to = ctrl.GetSelectionEnd();
  if (from == to) return;
  std::string text;
  for (int line = ctrl.LineFromPosition(from), last = ctrl.LineFromPosition(to); line <= last;
       ++line) {
    // Clips the selection to this line: the first line starts at the selection, the last ends with
    // it, and those between are taken in full. The line end is not part of the range, so it is
    // added below.
    int end = std::min(to, ctrl.GetLineEndPosition(line));
    text += WholeTextBetween(line, std::max(from, ctrl.PositionFromLine(line)), end);
    if (line < last) text += "\r\n";
  }
  // Through the control's own clipboard code, as its Copy would.
  wxString copied = FromLatin1(text);
  // CopyText expects the length in UTF-8 bytes; a character count would cut off text with accented
  // letters.
  ctrl.CopyText(static_cast<int>(copied.utf8_str().length()), copied);
}

void COutputViewBar::GoToErrorLine(int position) {
  int line = m_ctrlOutput->LineFromPosition(position);
  if (line < 0 || line >= m_ctrlOutput->GetLineCount()) return;
  std::string text = WholeLineText(line);
  std::optional<SourcePlace> place = ParseSourcePlace(text);
  if (!place) return;
  std::string file = ResolveSourceFile(place->file);
  if (file.empty()) return;
  long goneBefore = m_nLinesGoneAtTop;
  if (!m_frame.OpenSourceAt(file, place->line, place->column)) return;
  // Slices shown while the file opened may have changed the lines above it.
  line -= static_cast<int>(m_nLinesGoneAtTop - goneBefore);
  // Comparing the text also catches output that was cleared or replaced, where the number alone
  // would select an unrelated line.
  if (line < 0 || WholeLineText(line) != text) return;  // the line itself is gone
  m_ctrlOutput->SetSelection(m_ctrlOutput->PositionFromLine(line),
                             m_ctrlOutput->GetLineEndPosition(line));
}

void COutputViewBar::OnDoubleClick(wxStyledTextEvent& event) { GoToErrorLine(event.GetPosition()); }

void COutputViewBar::OnContextMenu(wxContextMenuEvent& event) {
  wxMenu menu;
  AppendMenuItems(menu, {{ID_EDIT_COPY, "&Copy"},
                         {ID_EDIT_CLEAR, "&Clear"},
                         kMenuSeparator,
                         {ID_GOTO_ERROR, "&Go To Error/Tag"},
                         kMenuSeparator,
                         {ID_VIEW_OUTPUT, "&Hide"}});
  PopupMenuAtScreenPoint(*this, menu, event.GetPosition());
  m_ctrlOutput->SetFocus();
}

void COutputViewBar::OnPaint(wxPaintEvent&) { PaintPaneFrame(*this, GetClientRect()); }

// Passes the focus on, so that keys reach the text and not the empty panel around it.
void COutputViewBar::OnSetFocus(wxFocusEvent&) { m_ctrlOutput->SetFocus(); }

void COutputViewBar::OnCopy(wxCommandEvent&) { CopySelection(); }

void COutputViewBar::OnClear(wxCommandEvent&) { ClearOutput(); }

// Works on the caret's line, whereas a double click brings its own position.
void COutputViewBar::OnGoToError(wxCommandEvent&) { GoToErrorLine(m_ctrlOutput->GetCurrentPos()); }

void COutputViewBar::OnHide(wxCommandEvent&) { m_frame.ShowPane(this, false); }

void COutputViewBar::OnUpdateAlwaysEnabled(wxUpdateUIEvent& event) { event.Enable(true); }

}  // namespace obrenta
