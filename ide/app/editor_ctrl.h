// The source editor's editing control: a Scintilla control set up for the
// toolkit's C-like language (colouring, tab indentation of 4 columns,
// automatic indentation, brace highlighting, a growing line-number margin, a
// breakpoint marker), with call tips and completion from the project's tags
// file, keyword help and the search commands of the Edit menu.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <wx/fdrepdlg.h>
#include <wx/stc/stc.h>

#include "ide/app/frame_api.h"

namespace obrenta {

class CPelmoraProject;

// Commands the editor handles beyond those of the frame's header.
// (command numbers; windows use WxId of them)
enum EditorOnlyCommand : int {
  ID_EDITOR_PRINT_DIRECT = 57608,
  ID_EDITOR_REPEAT = 57640,
};

// What the editor asks of the windows around it. Every member may be empty.
struct EditorServices {
  // The main frame's current project, or none.
  std::function<CPelmoraProject*()> currentProject;
  // Looks a keyword up in the help file (its index when the keyword is missing).
  std::function<void(const wxString& keyword)> keywordHelp;
  // The main frame's own Help command.
  std::function<void()> frameHelp;
  // The Go To Line dialog: shows line (counted from 1), true with the chosen line on OK.
  std::function<bool(int& line)> askLine;
};

class CSourceEditorCtrl : public wxStyledTextCtrl {
 public:
  CSourceEditorCtrl(wxWindow* parent, EditorServices services, wxWindowID id = wxID_ANY);
  ~CSourceEditorCtrl() override;

  // Lexer, keywords, styles, indentation, margins, markers and lists.
  void SetUp();
  void UpdateLineNumberMargin();
  // The characters of line up to end (the whole line for a negative end or
  // one past the line's end) without those in comments.
  wxString GetLineCode(int line, int end);

  // What typing a character does after the control has inserted it.
  void OnCharAdded(int ch);
  // What the brace highlighting shows for the caret's place.
  struct BraceLight {
    enum Kind { Unchanged, Cleared, Pair, Bad } kind = Unchanged;
    int first = -1;   // the brace (Bad) or the lower of the pair
    int second = -1;  // the higher of the pair
  };
  BraceLight BraceLightAtCaret();
  // Brace highlighting after the caret or the text changed.
  void UpdateBraceHighlight();
  // Call tip of the word around pos when a project gives it a hint.
  void ShowHintAt(int pos);
  void ShowHint() { ShowHintAt(GetCurrentPos()); }
  void AutoComplete();
  // The selection, or the word at the caret when nothing is selected.
  wxString HelpKeyword();
  void Help();
  // The Help item's text while the control has the focus and a keyword; else empty.
  wxString HelpMenuText();

  // Search: the remembered text and options of the find dialog.
  bool FindNext(bool forward);
  bool FindWord(bool forward);
  bool FindFromBox(const wxString& text);
  // Called whenever a search finds nothing.
  virtual void OnSearchFailed();
  const wxString& SearchText() const { return m_searchText; }

  void GoToLine(int line);  // counted from 1
  void GoToLineDialog();
  // Every line of the selection one indent size further in (+1) or out (-1).
  void ChangeSelectionIndent(int direction);
  void ToggleBreakpoint();
  void ShowFindDialog(bool replace);
  // The open Find or Replace dialog, or none.
  wxFindReplaceDialog* FindDialog() const { return m_findDialog; }
  // Replaces every match of the search text with its options; the count.
  int ReplaceAll(const wxString& replacement);

  // Runs an editor command (its number or its window id); false for a
  // command the control does not know.
  bool HandleCommand(int id);
  // Whether an editor command (number or window id) is enabled; none for
  // commands the control does not know.
  std::optional<bool> IsCommandEnabled(int id);

  wxString CaretStatusText();
  wxString OvertypeStatusText();

  bool CanUseTags();
  // A writable text and text on the clipboard, as last heard from it.
  bool CanPaste() const override;

 private:
  CPelmoraProject* CurrentProject();
  // The call tip of a word when a project gives it a hint; false without one.
  bool ShowHintOfWord(int start, int end);
  void IndentNewLine();
  void IndentOpeningBrace();
  void IndentClosingBrace();
  void SetIndentAndGoToLineEnd(int line, int indentation);
  void EnsureStyledToLineEnd(int line);
  bool Search(const wxString& text, int flags, bool forward);

  void OnCharAddedEvent(wxStyledTextEvent& event);
  void OnUpdateUiEvent(wxStyledTextEvent& event);
  void OnModifiedEvent(wxStyledTextEvent& event);
  void OnZoomEvent(wxStyledTextEvent& event);
  void OnReadOnlyAttempt(wxStyledTextEvent& event);
  void OnDwellStart(wxStyledTextEvent& event);
  void OnDwellEnd(wxStyledTextEvent& event);
  void OnContextMenu(wxContextMenuEvent& event);
  void OnCommand(wxCommandEvent& event);
  void OnUpdateCommand(wxUpdateUIEvent& event);
  void OnUpdateHelp(wxUpdateUIEvent& event);
  void OnFindDialogEvent(wxFindDialogEvent& event);

  EditorServices m_services;
  wxString m_searchText;
  int m_searchFlags = 0;
  bool m_firstSearch = true;
  wxFindReplaceData m_findData;
  wxFindReplaceDialog* m_findDialog = nullptr;
};

// The window that holds window and has no parent (the main frame for an
// editor in a document window), when it is a top-level window; else none.
wxTopLevelWindow* OutermostWindow(wxWindow* window);

// The keyword list of the C lexer's set 0.
extern const char* const kEditorKeywords;

}  // namespace obrenta
