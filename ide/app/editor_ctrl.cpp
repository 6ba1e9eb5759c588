/*
 * Turns a Scintilla control into a C source editor with colouring, brace-driven indentation, tag
 * hints and completion, searching and menu commands. The constructor only binds events; SetUp
 * gives the control its lexer, styles and behaviour and has to be called separately. Notifications
 * lead to the typing and hint methods, while commands go through HandleCommand. The project, help
 * and line prompt are reached through the callbacks in EditorServices, each tested before use. The
 * Find dialog, the repeat commands and the word search share m_searchText and m_searchFlags.
 */
#include "ide/app/editor_ctrl.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include "ide/app/clipboard_text.h"
#include "ide/app/editor_text.h"
#include "ide/app/pane_chrome.h"
#include "ide/core/project.h"

namespace obrenta {

// Adjacent literals are joined into one, so each except the last ends with a blank to keep its
// words apart.
const char* const kEditorKeywords =
    "auto break case char const continue default do else enum extern for far goto if inline int "
    "long "
    "register return short signed sizeof static struct switch typedef union unsigned void volatile "
    "while";

namespace {

// Text colour and weight of one lexer style; SetUp adds the background.
struct StyleColour {
  int style;
  wxColour foreground;
  bool bold;
};

// Styles of the C lexer; every style has a white background.
const StyleColour kStyles[] = {
    {wxSTC_C_DEFAULT, wxColour(0, 0, 0), false},
    {wxSTC_C_COMMENT, wxColour(0, 128, 0), false},
    {wxSTC_C_COMMENTLINE, wxColour(0, 128, 0), false},
    {wxSTC_C_COMMENTDOC, wxColour(0, 128, 128), false},
    {wxSTC_C_COMMENTLINEDOC, wxColour(0, 128, 128), false},
    {wxSTC_C_COMMENTDOCKEYWORD, wxColour(128, 128, 0), false},
    {wxSTC_C_COMMENTDOCKEYWORDERROR, wxColour(192, 128, 0), false},
    {wxSTC_C_NUMBER, wxColour(128, 0, 128), false},
    {wxSTC_C_WORD, wxColour(0, 0, 192), true},
    {wxSTC_C_STRING, wxColour(160, 0, 0), false},
    {wxSTC_C_PREPROCESSOR, wxColour(0, 0, 192), false},
    {wxSTC_C_OPERATOR, wxColour(0, 0, 0), false},
    {wxSTC_C_IDENTIFIER, wxColour(0, 0, 0), false},
    {wxSTC_STYLE_BRACEBAD, wxColour(160, 0, 0), true},
    {wxSTC_STYLE_INDENTGUIDE, wxColour(160, 160, 160), false},
};

// One marker as MarkerDefine takes it. Scintilla fixes the numbers of the fold markers; number 0
// is free for the program's own use.
struct MarkerShape {
  int number;
  int symbol;
  wxColour foreground;
  wxColour background;
};

const MarkerShape kMarkers[] = {
    {wxSTC_MARKNUM_FOLDEROPEN, wxSTC_MARK_BOXMINUS, *wxWHITE, *wxBLACK},
    {wxSTC_MARKNUM_FOLDER, wxSTC_MARK_BOXPLUS, *wxWHITE, *wxBLACK},
    {wxSTC_MARKNUM_FOLDEREND, wxSTC_MARK_BOXPLUSCONNECTED, *wxWHITE, *wxBLACK},
    {wxSTC_MARKNUM_FOLDEROPENMID, wxSTC_MARK_BOXMINUSCONNECTED, *wxWHITE, *wxBLACK},
    {wxSTC_MARKNUM_FOLDERSUB, wxSTC_MARK_VLINE, *wxWHITE, wxColour(160, 160, 160)},
    {wxSTC_MARKNUM_FOLDERTAIL, wxSTC_MARK_LCORNER, *wxWHITE, wxColour(160, 160, 160)},
    {wxSTC_MARKNUM_FOLDERMIDTAIL, wxSTC_MARK_TCORNER, *wxWHITE, wxColour(160, 160, 160)},
    {0, wxSTC_MARK_CIRCLE, *wxBLACK, wxColour(160, 0, 0)},
};

// Must equal the number of the circle in kMarkers, which gives the breakpoint its look.
constexpr int kBreakpointMarker = 0;
constexpr int kFoldMargin = 2;

// The mask keeps the low five bits, so a style carrying higher flag bits is still recognised: 65 &
// 0x1F is 1, which is wxSTC_C_COMMENT.
bool IsCommentStyle(int style) {
  switch (style & 0x1F) {
    case wxSTC_C_COMMENT:
    case wxSTC_C_COMMENTLINE:
    case wxSTC_C_COMMENTDOC:
    case wxSTC_C_COMMENTLINEDOC:
    case wxSTC_C_COMMENTDOCKEYWORD:
    case wxSTC_C_COMMENTDOCKEYWORDERROR: return true;
    default: return false;
  }
}

bool IsBrace(int ch) { return ch != 0 && wxString("()[]{}").Find(wxUniChar(ch)) != wxNOT_FOUND; }

// Counts the divisions by ten: 250 goes to 25 and then 2, giving 3. Anything below 10 gives 1.
int DecimalDigits(int n) {
  int digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}

}  // namespace

CSourceEditorCtrl::CSourceEditorCtrl(wxWindow* parent, EditorServices services, wxWindowID id)
    : wxStyledTextCtrl(parent, id), m_services(std::move(services)), m_findData(wxFR_DOWN) {
  Bind(wxEVT_STC_CHARADDED, &CSourceEditorCtrl::OnCharAddedEvent, this);
  Bind(wxEVT_STC_UPDATEUI, &CSourceEditorCtrl::OnUpdateUiEvent, this);
  Bind(wxEVT_STC_MODIFIED, &CSourceEditorCtrl::OnModifiedEvent, this);
  Bind(wxEVT_STC_ZOOM, &CSourceEditorCtrl::OnZoomEvent, this);
  Bind(wxEVT_STC_ROMODIFYATTEMPT, &CSourceEditorCtrl::OnReadOnlyAttempt, this);
  Bind(wxEVT_STC_DWELLSTART, &CSourceEditorCtrl::OnDwellStart, this);
  Bind(wxEVT_STC_DWELLEND, &CSourceEditorCtrl::OnDwellEnd, this);
  Bind(wxEVT_CONTEXT_MENU, &CSourceEditorCtrl::OnContextMenu, this);
  // Binds a whole range of ids. Ids in it that the editor does not handle are passed on, because
  // OnCommand skips them.
  Bind(wxEVT_MENU, &CSourceEditorCtrl::OnCommand, this, WxId(ID_EDIT_DECREASE_INDENT),
       WxId(ID_AUTO_COMPLETE));
  Bind(wxEVT_MENU, &CSourceEditorCtrl::OnCommand, this, WxId(ID_DOCUMENT_PRINT),
       WxId(ID_HELP_FINDER));
  Bind(wxEVT_UPDATE_UI, &CSourceEditorCtrl::OnUpdateCommand, this, WxId(ID_SHOW_HINT));
  Bind(wxEVT_UPDATE_UI, &CSourceEditorCtrl::OnUpdateCommand, this, WxId(ID_AUTO_COMPLETE));
  Bind(wxEVT_UPDATE_UI, &CSourceEditorCtrl::OnUpdateHelp, this, WxId(ID_HELP_FINDER));
}

CSourceEditorCtrl::~CSourceEditorCtrl() {
  // The dialog's events are bound to this control, so the dialog must not outlive it.
  if (m_findDialog) m_findDialog->Destroy();
}

CPelmoraProject* CSourceEditorCtrl::CurrentProject() {
  // Null without the service, and the service itself may answer null, so callers test the result.
  return m_services.currentProject ? m_services.currentProject() : nullptr;
}

bool CSourceEditorCtrl::CanUseTags() {
  CPelmoraProject* project = CurrentProject();
  return project && project->HasTagsFile();
}

// ---- set-up ----

void CSourceEditorCtrl::SetUp() {
  SetLexer(wxSTC_LEX_CPP);
  SetKeyWords(0, kEditorKeywords);

  StyleSetForeground(wxSTC_STYLE_DEFAULT, *wxBLACK);
  StyleSetBackground(wxSTC_STYLE_DEFAULT, *wxWHITE);
  StyleSetSize(wxSTC_STYLE_DEFAULT, 11);
  StyleSetFaceName(wxSTC_STYLE_DEFAULT, "Courier New");
  // Copies the default style onto all the others. The default must therefore be complete before
  // this call, and the individual colours must come after it or they would be lost.
  StyleClearAll();
  for (const StyleColour& s : kStyles) {
    StyleSetForeground(s.style, s.foreground);
    StyleSetBackground(s.style, *wxWHITE);
    StyleSetBold(s.style, s.bold);
  }
  StyleSetBold(wxSTC_STYLE_BRACELIGHT, true);

  SetIndent(4);
  SetTabWidth(4);
  SetUseTabs(true);
  SetTabIndents(true);
  SetBackSpaceUnIndents(true);
  SetIndentationGuides(wxSTC_IV_LOOKFORWARD);

  SetMarginType(kFoldMargin, wxSTC_MARGIN_SYMBOL);
  SetMarginMask(kFoldMargin, wxSTC_MASK_FOLDERS);
  // The lexer works out fold levels only with this property on, and IndentOpeningBrace finds the
  // enclosing block through them.
  SetProperty("fold", "1");

  for (const MarkerShape& m : kMarkers)
    MarkerDefine(m.number, m.symbol, m.foreground, m.background);

  UpdateLineNumberMargin();

  // Limits the modified event to inserted and deleted text, so styling does not set off
  // OnModifiedEvent.
  SetModEventMask(wxSTC_MOD_INSERTTEXT | wxSTC_MOD_DELETETEXT);
  SetScrollWidthTracking(true);
  SetPasteConvertEndings(true);

  // The text from GetTagCompletions goes to the list as it is, so it has to hold one word per
  // line.
  AutoCompSetSeparator('\n');
  AutoCompSetCancelAtStart(false);
  AutoCompSetFillUps("\r\n");
  AutoCompSetIgnoreCase(true);
  // Keeps the list open when the typed text no longer matches an entry.
  AutoCompSetAutoHide(false);

  // Milliseconds the mouse must rest before OnDwellStart shows a hint.
  SetMouseDwellTime(1000);
  // The control's built-in menu is turned off because OnContextMenu shows its own.
  UsePopUp(wxSTC_POPUP_NEVER);
  SetPrintMagnification(-1);
}

void CSourceEditorCtrl::UpdateLineNumberMargin() {
  // The margin grows with the number of digits: 1200 lines need 4, which at 8 pixels each plus 4
  // makes 36 pixels.
  int digits = DecimalDigits(GetLineCount());
  SetMarginWidth(0, digits * TextWidth(wxSTC_STYLE_LINENUMBER, "9") + 4);
}

// Styles (and folds) the text up to the end of line when it is not yet,
// starting at the line where styling stopped.
void CSourceEditorCtrl::EnsureStyledToLineEnd(int line) {
  int end = GetLineEndPosition(line);
  int styled = GetEndStyled();
  // Scintilla styles text lazily, and a change sets the styled end back. Without this step
  // GetStyleAt and BraceMatch would work with style bytes that do not yet fit the text.
  if (styled < end) Colourise(PositionFromLine(LineFromPosition(styled)), end);
}

// Returns the line without its comments, so braces inside comments do not mislead the indentation.
// A negative end means the whole line, and an end beyond the line is cut to it. PositionAfter
// steps by whole characters, so one of several bytes is never split.
wxString CSourceEditorCtrl::GetLineCode(int line, int end) {
  int start = PositionFromLine(line);
  int stop = GetLineEndPosition(line);
  if (end >= 0 && end < stop) stop = end;
  EnsureStyledToLineEnd(line);
  wxString code;
  for (int pos = start; pos < stop;) {
    int next = PositionAfter(pos);
    if (!IsCommentStyle(GetStyleAt(pos))) code += GetTextRange(pos, next);
    pos = next;
  }
  return code;
}

// ---- typing ----

void CSourceEditorCtrl::OnCharAdded(int ch) {
  // The typed character is already in the text, with the caret behind it. With a project,
  // parentheses serve the call tip and return before the brace handling.
  if (CurrentProject()) {
    if (ch == ')') {
      CallTipCancel();
      return;
    }
    if (ch == '(') {
      CallTipCancel();
      int caret = GetCurrentPos();
      // In "foo (" with the caret at 5, this moves to 3, just behind "foo"; WordStartPosition then
      // gives 0, and the hint is sought for positions 0 to 3.
      WordLeftEnd();
      int end = GetCurrentPos();
      int start = WordStartPosition(end, true);
      // The caret was moved only to measure the word; these two calls put it back with nothing
      // selected.
      SetSelectionStart(caret);
      SetCurrentPos(caret);
      ShowHintOfWord(start, end);
      return;
    }
  }
  if (ch == '\n')
    IndentNewLine();
  else if (ch == '{')
    IndentOpeningBrace();
  else if (ch == '}')
    IndentClosingBrace();
}

void CSourceEditorCtrl::SetIndentAndGoToLineEnd(int line, int indentation) {
  int size = GetIndent();
  // Rounds down to a whole step: with a size of 4, an indentation of 10 becomes 8. A size of 0
  // skips the rounding, which would divide by zero.
  SetLineIndentation(line, size > 0 ? indentation / size * size : indentation);
  GotoPos(GetLineEndPosition(line));
  LineEndDisplay();
}

// The new line gets the indentation of the innermost block still open
// before the caret, or that of the previous line outside every block.
void CSourceEditorCtrl::IndentNewLine() {
  int p = GetCurrentPos();
  int line = LineFromPosition(p);
  int size = GetIndent();
  int n = line > 0 ? GetLineIndentation(line - 1) : 0;
  EnsureStyledToLineEnd(line);
  // The target search keeps the flags of the last search, so a whole-word search by the user would
  // otherwise affect these.
  SetSearchFlags(0);
  for (;;) {
    // A target whose start lies behind its end is searched backwards, so this finds the nearest
    // "{" before p. If no "}" lies between the two, that block is open: after "if (a) {" indented
    // by 4, the new line gets 4 + 4 = 8.
    SetTargetRange(p, 0);
    int open = SearchInTarget("{");
    if (open < 0) break;
    n = GetLineIndentation(LineFromPosition(open)) + size;
    SetTargetRange(p, open);
    int close = SearchInTarget("}");
    if (close < 0) break;
    n = GetLineIndentation(LineFromPosition(close));
    int match = BraceMatch(close);
    // A "}" without a partner ends the walk, and the new line takes the indentation of that
    // brace's line.
    if (match < 0) break;
    n = GetLineIndentation(LineFromPosition(match));
    // The closed block is stepped over and the search goes on before its "{". Since p gets smaller
    // on each turn, the loop ends.
    p = match;
  }
  SetIndentAndGoToLineEnd(line, n);
}

void CSourceEditorCtrl::IndentOpeningBrace() {
  int line = LineFromPosition(GetCurrentPos() - 1);
  EnsureStyledToLineEnd(line);
  int parent = GetFoldParent(line);
  // A brace outside every block has no fold parent, and its line stays as typed. Otherwise the
  // line goes one step deeper than the one that opens the enclosing block: parent at 4, brace at
  // 8.
  if (parent < 0 || parent == line) return;
  int size = GetIndent();
  SetIndentAndGoToLineEnd(line, GetLineIndentation(parent) + size);
}

void CSourceEditorCtrl::IndentClosingBrace() {
  int brace = GetCurrentPos() - 1;
  int line = LineFromPosition(brace);
  // BraceMatch pairs only braces of the same style, so the new brace has to be styled before it is
  // matched.
  EnsureStyledToLineEnd(line);
  int match = BraceMatch(brace);
  if (match < 0) {
    BraceBadLight(brace);
    return;
  }
  // Code in front of the brace means the line is not the brace's alone; it keeps its indentation
  // and only the pair is lit.
  if (!GetLineCode(line, brace).Trim(true).Trim(false).empty()) {
    BraceHighlight(match, brace);
    return;
  }
  int matchLine = LineFromPosition(match);
  int indentation = GetLineIndentation(matchLine);
  // Another "{" before the matching one on its line makes this the inner block, one step deeper:
  // for "if (a) { if (b) {" indented by 4, the inner "}" goes to 8.
  if (GetLineCode(matchLine, match).Find('{') != wxNOT_FOUND) indentation += GetIndent();
  SetIndentAndGoToLineEnd(line, indentation);
  // The new indentation may have moved the closing brace, so its position is looked up again. The
  // opening one is on an earlier line and has not moved.
  BraceHighlight(match, BraceMatch(match));
}

CSourceEditorCtrl::BraceLight CSourceEditorCtrl::BraceLightAtCaret() {
  int p = GetCurrentPos();
  // With a selection, or with the caret at either end of the text, no brace is looked at and the
  // default BraceLight is returned.
  if (GetSelectionStart() != GetSelectionEnd() || p <= 0 || p >= GetLength()) return {};
  int brace = -1;
  // Between two braces, as in ")(", the one before the caret wins.
  if (IsBrace(GetCharAt(p - 1)))
    brace = p - 1;
  else if (IsBrace(GetCharAt(p)))
    brace = p;
  if (brace < 0) return {BraceLight::Cleared};
  int match = BraceMatch(brace);
  if (match < 0) return {BraceLight::Bad, brace};
  return {BraceLight::Pair, std::min(brace, match), std::max(brace, match)};
}

void CSourceEditorCtrl::UpdateBraceHighlight() {
  BraceLight light = BraceLightAtCaret();
  switch (light.kind) {
    case BraceLight::Unchanged: break;
    case BraceLight::Cleared:
      BraceHighlight(wxSTC_INVALID_POSITION, wxSTC_INVALID_POSITION);
      BraceBadLight(wxSTC_INVALID_POSITION);
      break;
    case BraceLight::Pair: BraceHighlight(light.first, light.second); break;
    case BraceLight::Bad: BraceBadLight(light.first); break;
  }
}

// ---- hints, completion and help ----

bool CSourceEditorCtrl::ShowHintOfWord(int start, int end) {
  CPelmoraProject* project = CurrentProject();
  // An empty range means no word was found there, as after a parenthesis that follows no name.
  if (!project || end <= start) return false;
  std::string hint = project->GetTagHint(FromWx(GetTextRange(start, end)));
  if (hint.empty()) return false;
  CallTipShow(start, ToWx(hint));
  return true;
}

void CSourceEditorCtrl::ShowHintAt(int pos) {
  // The dwell event carries a negative position when the mouse is not over text.
  if (!CurrentProject() || pos < 0) return;
  ShowHintOfWord(WordStartPosition(pos, true), WordEndPosition(pos, true));
}

void CSourceEditorCtrl::AutoComplete() {
  CPelmoraProject* project = CurrentProject();
  if (!project || GetSelectionStart() != GetSelectionEnd()) return;
  int caret = GetCurrentPos();
  // Only the part before the caret counts: in "print" with the caret after "prin", the prefix is
  // "prin".
  wxString prefix = GetTextRange(WordStartPosition(caret, true), caret);
  std::string list = project->GetTagCompletions(FromWx(prefix));
  if (!list.empty()) AutoCompShow(static_cast<int>(prefix.length()), ToWx(list));
}

wxString CSourceEditorCtrl::HelpKeyword() {
  // A selection is taken exactly as it stands; otherwise the word on both sides of the caret is
  // used.
  if (GetSelectionStart() != GetSelectionEnd()) return GetSelectedText();
  int caret = GetCurrentPos();
  return GetTextRange(WordStartPosition(caret, true), WordEndPosition(caret, true));
}

void CSourceEditorCtrl::Help() {
  // When the focus is elsewhere, the word at the caret is not what the user is asking about, so
  // the general help is chosen.
  wxString keyword = HasFocus() ? HelpKeyword() : wxString();
  if (!keyword.empty()) {
    if (m_services.keywordHelp) m_services.keywordHelp(keyword);
  } else if (m_services.frameHelp) {
    m_services.frameHelp();
  }
}

// ---- search ----

bool CSourceEditorCtrl::Search(const wxString& text, int flags, bool forward) {
  if (!text.empty()) {
    // Starts beyond the selection in the direction of travel, so repeating a search does not find
    // the selected match again. The search stops at the end of the text and does not wrap round.
    int start = forward ? GetSelectionEnd() : GetSelectionStart();
    SetTargetRange(start, forward ? GetLength() : 0);
    SetSearchFlags(flags);
    if (SearchInTarget(text) >= 0) {
      SetSelection(GetTargetStart(), GetTargetEnd());
      EnsureCaretVisible();
      m_firstSearch = false;
      return true;
    }
  }
  OnSearchFailed();
  return false;
}

// Climbs to the last parent. The result is null when that window is not a top-level one.
wxTopLevelWindow* OutermostWindow(wxWindow* window) {
  while (window && window->GetParent()) window = window->GetParent();
  return dynamic_cast<wxTopLevelWindow*>(window);
}

void CSourceEditorCtrl::OnSearchFailed() {
  m_firstSearch = true;
  wxBell();
  // A document window is a tab inside the main frame, which is what flashes.
  if (wxTopLevelWindow* top = OutermostWindow(this))
    top->RequestUserAttention(wxUSER_ATTENTION_ERROR);
}

bool CSourceEditorCtrl::FindNext(bool forward) {
  return Search(m_searchText, m_searchFlags, forward);
}

bool CSourceEditorCtrl::FindWord(bool forward) {
  wxString selected = GetSelectedText();
  // A selection that spans lines is not taken over; the earlier search text is repeated instead.
  if (!selected.empty() && selected.find_first_of("\r\n") == wxString::npos) {
    m_searchText = selected;
    m_findData.SetFindString(selected);
  }
  return FindNext(forward);
}

bool CSourceEditorCtrl::FindFromBox(const wxString& text) {
  if (text.empty()) return false;
  // Does not store the text, so Find Next still repeats the search made before.
  return Search(text, 0, true);
}

void CSourceEditorCtrl::ShowFindDialog(bool replace) {
  // Find and Replace are two forms of one window, so the old one goes first. The text and options
  // survive in m_findData, which the dialog holds by pointer and which must therefore outlive it.
  if (m_findDialog) m_findDialog->Destroy();
  wxString selected = GetSelectedText();
  if (!selected.empty() && selected.find_first_of("\r\n") == wxString::npos)
    m_findData.SetFindString(selected);
  m_findDialog = new wxFindReplaceDialog(this, &m_findData, replace ? "Replace" : "Find",
                                         replace ? wxFR_REPLACEDIALOG : 0);
  // The dialog hands its events to itself first and then to its parent,
  // which the class library makes the top-level window rather than this
  // control: they are taken where they start.
  for (const auto& findEvent :
       {wxEVT_FIND, wxEVT_FIND_NEXT, wxEVT_FIND_REPLACE, wxEVT_FIND_REPLACE_ALL, wxEVT_FIND_CLOSE})
    m_findDialog->Bind(findEvent, &CSourceEditorCtrl::OnFindDialogEvent, this);
  // The dialog enables its buttons by the search text only when the program
  // is idle: a Return typed right after the text, before an idle moment,
  // met a disabled Find button and did nothing. They follow the text at once.
  m_findDialog->Bind(wxEVT_TEXT, [dialog = m_findDialog](wxCommandEvent& event) {
    dialog->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    event.Skip();
  });
  m_findDialog->UpdateWindowUI(wxUPDATE_UI_RECURSE);
  m_findDialog->Show();
}

void CSourceEditorCtrl::OnFindDialogEvent(wxFindDialogEvent& event) {
  wxEventType type = event.GetEventType();
  if (type == wxEVT_FIND_CLOSE) {
    if (m_findDialog) m_findDialog->Destroy();
    // Cleared so that neither the destructor nor the next ShowFindDialog destroys the dialog a
    // second time.
    m_findDialog = nullptr;
    return;
  }
  int flags = event.GetFlags();
  m_searchText = event.GetFindString();
  // Translates the dialog's options into Scintilla's flags, which the later repeat commands use
  // too. The direction is not among them and is passed separately.
  m_searchFlags = ((flags & wxFR_MATCHCASE) ? wxSTC_FIND_MATCHCASE : 0) |
                  ((flags & wxFR_WHOLEWORD) ? wxSTC_FIND_WHOLEWORD : 0);
  bool forward = (flags & wxFR_DOWN) != 0;
  if (type == wxEVT_FIND || type == wxEVT_FIND_NEXT) {
    FindNext(forward);
  } else if (type == wxEVT_FIND_REPLACE) {
    // Replaces the found text when it is selected, then finds the next one.
    SetTargetRange(GetSelectionStart(), GetSelectionEnd());
    SetSearchFlags(m_searchFlags);
    // Replaces only when the selection is exactly one match from end to end under the current
    // options. Any other selection is left alone, and the command only finds the next match.
    if (GetSelectionStart() != GetSelectionEnd() &&
        SearchInTarget(m_searchText) == GetSelectionStart() &&
        GetTargetEnd() == GetSelectionEnd()) {
      ReplaceTarget(event.GetReplaceString());
      // Leaves the caret behind the new text, so a forward search does not find a match inside it.
      SetSelection(GetTargetEnd(), GetTargetEnd());
    }
    FindNext(forward);
  } else if (type == wxEVT_FIND_REPLACE_ALL) {
    if (ReplaceAll(event.GetReplaceString()) == 0) OnSearchFailed();
  }
}

int CSourceEditorCtrl::ReplaceAll(const wxString& replacement) {
  if (m_searchText.empty()) return 0;
  int count = 0;
  // Groups all replacements so that a single Undo takes them back.
  BeginUndoAction();
  for (int pos = 0;; ++count) {
    SetTargetRange(pos, GetLength());
    SetSearchFlags(m_searchFlags);
    if (SearchInTarget(m_searchText) < 0) break;
    ReplaceTarget(replacement);
    // Going on behind the replacement keeps the loop finite when it contains the search text:
    // replacing "a" by "aa" in "aba" gives "aabaa" with a count of 2.
    pos = GetTargetEnd();
  }
  EndUndoAction();
  return count;
}

// ---- lines and indentation ----

void CSourceEditorCtrl::GoToLine(int line) {
  // Takes lines counted from 1, while Scintilla counts from 0; zero and negative numbers go to the
  // first line.
  GotoLine(std::max(line, 1) - 1);
  EnsureCaretVisible();
}

void CSourceEditorCtrl::GoToLineDialog() {
  int line = GetCurrentLine() + 1;
  // The prompt is given the caret's line, counted from 1. When it answers false, or there is no
  // such service, the caret stays.
  if (m_services.askLine && m_services.askLine(line)) GoToLine(line);
}

void CSourceEditorCtrl::ChangeSelectionIndent(int direction) {
  int first = LineFromPosition(GetSelectionStart());
  // The line where the selection ends is included, even when the selection stops at its very
  // start.
  int last = LineFromPosition(GetSelectionEnd());
  int size = GetIndent();
  BeginUndoAction();
  // Moving left stops at the margin: an indentation of 2 less a step of 4 gives 0, not -2.
  for (int line = first; line <= last; ++line)
    SetLineIndentation(line, std::max(0, GetLineIndentation(line) + direction * size));
  EndUndoAction();
}

void CSourceEditorCtrl::ToggleBreakpoint() {
  int line = GetCurrentLine();
  // MarkerGet returns one bit per marker number, so other markers on the line do not affect the
  // test.
  if (MarkerGet(line) & (1 << kBreakpointMarker))
    MarkerDelete(line, kBreakpointMarker);
  else
    MarkerAdd(line, kBreakpointMarker);
}

wxString CSourceEditorCtrl::CaretStatusText() {
  int caret = GetCurrentPos();
  int line = LineFromPosition(caret);
  return wxString::Format("Line: %ld, Col: %ld", static_cast<long>(line),
                          static_cast<long>(caret - PositionFromLine(line)));
}

wxString CSourceEditorCtrl::OvertypeStatusText() { return GetOvertype() ? "OVR" : ""; }

// ---- notifications, commands and the context menu ----

void CSourceEditorCtrl::OnCharAddedEvent(wxStyledTextEvent& event) { OnCharAdded(event.GetKey()); }

void CSourceEditorCtrl::OnUpdateUiEvent(wxStyledTextEvent& event) {
  UpdateBraceHighlight();
  event.Skip();
}

void CSourceEditorCtrl::OnModifiedEvent(wxStyledTextEvent& event) {
  // The number of digits can change only with the number of lines, so ordinary typing skips the
  // measuring.
  if (event.GetLinesAdded() != 0) UpdateLineNumberMargin();
  event.Skip();
}

// Zooming changes the width of a digit, so the same line count needs a different margin.
void CSourceEditorCtrl::OnZoomEvent(wxStyledTextEvent&) { UpdateLineNumberMargin(); }

void CSourceEditorCtrl::OnReadOnlyAttempt(wxStyledTextEvent&) {
  if (wxMessageBox("Do you want to allow modification of this read only document?",
                   wxTheApp->GetAppDisplayName(), wxYES_NO | wxICON_QUESTION, this) == wxYES)
    SetReadOnly(false);
}

void CSourceEditorCtrl::OnDwellStart(wxStyledTextEvent& event) {
  // Resting the mouse over an editor that does not have the focus shows no hint.
  if (HasFocus()) ShowHintAt(event.GetPosition());
}

void CSourceEditorCtrl::OnDwellEnd(wxStyledTextEvent&) { CallTipCancel(); }

bool CSourceEditorCtrl::CanPaste() const { return !GetReadOnly() && TheClipboardText().HoldsText(); }

void CSourceEditorCtrl::OnContextMenu(wxContextMenuEvent& event) {
  wxMenu menu;
  AppendMenuItems(menu, {{ID_EDIT_UNDO, "&Undo"},
                         {ID_EDIT_REDO, "&Redo"},
                         kMenuSeparator,
                         {ID_EDIT_CUT, "Cu&t"},
                         {ID_EDIT_COPY, "&Copy"},
                         {ID_EDIT_PASTE, "&Paste"},
                         kMenuSeparator,
                         {ID_EDIT_SELECT_ALL, "Select &All"},
                         kMenuSeparator,
                         {ID_HELP_FINDER, "&Help"}});
  // The entries follow the same conditions as IsCommandEnabled.
  menu.Enable(WxId(ID_EDIT_UNDO), CanUndo());
  menu.Enable(WxId(ID_EDIT_REDO), CanRedo());
  bool selection = GetSelectionStart() != GetSelectionEnd();
  menu.Enable(WxId(ID_EDIT_CUT), selection && !GetReadOnly());
  menu.Enable(WxId(ID_EDIT_COPY), selection);
  menu.Enable(WxId(ID_EDIT_PASTE), CanPaste());
  PopupMenuAtScreenPoint(*this, menu, event.GetPosition());
}

void CSourceEditorCtrl::OnCommand(wxCommandEvent& event) {
  // Skipping lets the windows further up handle a command the editor does not know.
  if (!HandleCommand(event.GetId())) event.Skip();
}

// True means that the command belongs to the editor, not that it had an effect; a search that
// finds nothing still returns true.
bool CSourceEditorCtrl::HandleCommand(int id) {
  switch (WxId(id)) {
    case WxId(ID_EDIT_FIND_NEXT): FindNext(true); break;
    case WxId(ID_EDIT_FIND_PREVIOUS): FindNext(false); break;
    case WxId(ID_EDIT_NEXT_WORD): FindWord(true); break;
    case WxId(ID_EDIT_PREVIOUS_WORD): FindWord(false); break;
    case WxId(ID_EDIT_GOTO_LINE): GoToLineDialog(); break;
    case WxId(ID_EDIT_INCREASE_INDENT): ChangeSelectionIndent(1); break;
    case WxId(ID_EDIT_DECREASE_INDENT): ChangeSelectionIndent(-1); break;
    case WxId(ID_EDIT_TOGGLE_MARKER): ToggleBreakpoint(); break;
    case WxId(ID_AUTO_COMPLETE): AutoComplete(); break;
    case WxId(ID_SHOW_HINT): ShowHint(); break;
    case WxId(ID_HELP_FINDER): Help(); break;
    case WxId(ID_EDIT_UNDO): Undo(); break;
    case WxId(ID_EDIT_REDO): Redo(); break;
    case WxId(ID_EDIT_CUT): Cut(); break;
    case WxId(ID_EDIT_COPY): Copy(); break;
    case WxId(ID_EDIT_PASTE): Paste(); break;
    case WxId(ID_EDIT_CLEAR): Clear(); break;
    case WxId(ID_EDIT_SELECT_ALL): SelectAll(); break;
    case WxId(ID_EDIT_FIND): ShowFindDialog(false); break;
    case WxId(ID_EDIT_REPLACE): ShowFindDialog(true); break;
    // Repeats in the direction held in the Find dialog's data, which starts as downward.
    case WxId(ID_EDITOR_REPEAT): FindNext((m_findData.GetFlags() & wxFR_DOWN) != 0); break;
    default: return false;
  }
  return true;
}

// An empty result means the editor has no say on the command, which is also the case for Help;
// OnUpdateHelp deals with that one.
std::optional<bool> CSourceEditorCtrl::IsCommandEnabled(int id) {
  bool selection = GetSelectionStart() != GetSelectionEnd();
  switch (WxId(id)) {
    case WxId(ID_EDIT_UNDO): return CanUndo();
    case WxId(ID_EDIT_REDO): return CanRedo();
    case WxId(ID_EDIT_CUT):
    case WxId(ID_EDIT_CLEAR): return selection && !GetReadOnly();
    case WxId(ID_EDIT_COPY): return selection;
    case WxId(ID_EDIT_PASTE): return CanPaste();
    case WxId(ID_AUTO_COMPLETE):
    case WxId(ID_SHOW_HINT): return CanUseTags();
    case WxId(ID_EDIT_FIND_NEXT):
    case WxId(ID_EDIT_FIND_PREVIOUS):
    case WxId(ID_EDIT_NEXT_WORD):
    case WxId(ID_EDIT_PREVIOUS_WORD):
    case WxId(ID_EDIT_GOTO_LINE):
    case WxId(ID_EDIT_INCREASE_INDENT):
    case WxId(ID_EDIT_DECREASE_INDENT):
    case WxId(ID_EDIT_TOGGLE_MARKER):
    case WxId(ID_EDIT_SELECT_ALL):
    case WxId(ID_EDIT_FIND):
    case WxId(ID_EDIT_REPLACE):
    case WxId(ID_EDITOR_REPEAT): return true;
    default: return std::nullopt;
  }
}

void CSourceEditorCtrl::OnUpdateCommand(wxUpdateUIEvent& event) { event.Enable(CanUseTags()); }

wxString CSourceEditorCtrl::HelpMenuText() {
  wxString keyword = HasFocus() ? HelpKeyword() : wxString();
  return keyword.empty() ? wxString() : "Help on \"" + keyword + "\"";
}

void CSourceEditorCtrl::OnUpdateHelp(wxUpdateUIEvent& event) {
  wxString text = HelpMenuText();
  // Without a keyword the event goes on, so another handler can set the state and text of the Help
  // entry.
  if (text.empty()) {
    event.Skip();
    return;
  }
  event.Enable(true);
  event.SetText(text);
}

}  // namespace obrenta
