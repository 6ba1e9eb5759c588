// What the main frame offers to the panes and views that live in it, the
// command identifiers beyond those of the core, and the frame of a document
// window. The panes and views include this header, never the frame's own.
#pragma once

#include <string>

#include <wx/defs.h>
#include <wx/frame.h>
#include <wx/aui/tabmdi.h>
#include <wx/docview.h>
#include <wx/stc/stc.h>

#include "ide/core/command_enabling.h"
#include "ide/core/project.h"
#include "ide/core/serial_port_list.h"
#include "ide/core/settings.h"

namespace obrenta {

// wxWidgets takes menu, toolbar and accelerator ids below 0x7FFF only. The
// commands at 0x8000 and above (the standard commands at 57600 on, the
// serial port items from 33000) use the id 0x8000 lower; the command numbers
// themselves (IsCommandEnabled, the settings) stay as they are.
constexpr int WxId(int command) { return command >= 0x8000 ? command - 0x8000 : command; }
// The command number of a wx id of a command.
constexpr int CommandOfWxId(int id) { return id + 0x8000; }

// Commands of the class library's standard set and of the editor that the
// frame's menus, toolbars and accelerators carry.
enum AppCommandId : int {
  ID_FILE_MRU_FIRST = WxId(57616),
  ID_FILE_MRU_LAST = WxId(57631),
  ID_EDIT_CLEAR = WxId(57632),
  ID_EDIT_COPY = WxId(57634),
  ID_EDIT_CUT = WxId(57635),
  ID_EDIT_FIND = WxId(57636),
  ID_EDIT_PASTE = WxId(57637),
  ID_EDIT_REPLACE = WxId(57641),
  ID_EDIT_SELECT_ALL = WxId(57642),
  ID_EDIT_UNDO = WxId(57643),
  ID_EDIT_REDO = WxId(57644),
  ID_APP_EXIT = WxId(57665),
  ID_HELP_FINDER = WxId(57670),
  ID_VIEW_STATUS_BAR = WxId(59393),
  ID_EDIT_DECREASE_INDENT = WxId(32786),
  ID_EDIT_FIND_COMBO = WxId(32788),
  ID_EDIT_FIND_NEXT = WxId(32789),
  ID_EDIT_FIND_PREVIOUS = WxId(32790),
  ID_EDIT_GOTO_LINE = WxId(32791),
  ID_EDIT_INCREASE_INDENT = WxId(32793),
  ID_EDIT_NEXT_WORD = WxId(32796),
  ID_EDIT_PREVIOUS_WORD = WxId(32949),
  ID_EDIT_TOGGLE_MARKER = WxId(32804),
  ID_RECENT_PROJECT_FIRST = WxId(32810),
  ID_RECENT_PROJECT_LAST = WxId(32825),
  ID_INDICATOR_LINE_COLUMN = WxId(32833),
};

// The main frame as the panes and views see it. One exists while the
// application runs; TheMainFrame() reaches it.
class IMainFrame {
 public:
  virtual ~IMainFrame() = default;
  // The open project, none when no project is open. Owned by the frame.
  virtual CPelmoraProject* GetProject() = 0;
  // The user's settings (company "Brevane srl").
  virtual ISettings& GetSettings() = 0;
  // The frame as the parent of document windows (CChildFrame).
  virtual wxAuiMDIParentFrame* GetParentFrame() = 0;
  // Opens a file as a document through the document manager (an open
  // document is activated); a ".kprj" opens as the project and gives none.
  virtual wxDocument* OpenDocument(const std::string& path) = 0;
  // Opens the file and, when it is shown by a source editor, puts the caret
  // on line (1 the first) and column (1 the first) and focuses the editor.
  virtual bool OpenSourceAt(const std::string& path, int line, int column) = 0;
  // Gives target the keyboard focus once the event being handled is done,
  // unless the user chose another place meanwhile (a click, a pane).
  virtual void FocusAfterEvent(wxWindow* target) = 0;
  // True when the window with the keyboard focus is pane or inside it.
  virtual bool IsFocusInPane(const wxWindow* pane) const = 0;
  // The state the enabling rules of the core decide on.
  virtual EnablingState GetEnablingState() const = 0;
  // The serial ports present and the selected one.
  virtual CSerialPortList& GetPortList() = 0;
  // Refills every port combo from the port list and selects the current port.
  virtual void UpdatePortCombo() = 0;
  // Text of the status bar's line-and-column pane ("Line: %ld, Col: %ld").
  virtual void SetLineColumnText(const wxString& text) = 0;
  // Text of the status bar's overtype pane ("OVR" or empty).
  virtual void SetOvertypeText(const wxString& text) = 0;
  // Shows or hides a docking pane (the Hide commands of the panes).
  virtual void ShowPane(wxWindow* pane, bool show) = 0;
};

IMainFrame& TheMainFrame();

// The frame of every document window: a tab of the main frame's document area.
using CChildFrameBase = wxDocChildFrameAny<wxAuiMDIChildFrame, wxAuiMDIParentFrame>;
class CChildFrame : public CChildFrameBase {
 public:
  CChildFrame(wxDocument* doc, wxView* view, wxAuiMDIParentFrame* parent, const wxString& title);
  // The tab shows the new title when it is next drawn, with the rest of the
  // window, not at once on its own.
  void SetTitle(const wxString& title) override;

#ifdef __WXGTK__
 protected:
  // A tab is a plain window, not a top-level one: its realisation skips what
  // the top-level windows do with theirs (asking the system window of a
  // widget that is none for its resize grip, a warning on standard error).
  void GTKHandleRealized() override { wxWindow::GTKHandleRealized(); }
#endif
};

// Brings the document's window to the front of its tab group, makes it the
// active one and gives it the keyboard focus.
void ActivateDocumentWindow(wxDocument& document);

// Creates the child frame of a view, titled after the document; the view
// puts its window (a wxStyledTextCtrl for the editor) inside it.
CChildFrame* CreateChildFrame(wxDocument* doc, wxView* view);

}  // namespace obrenta
