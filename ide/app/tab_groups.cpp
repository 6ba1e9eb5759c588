/*
 * Treats the tab rows of a wxAuiNotebook as groups numbered by their place on the screen, and
 * splits, moves, records and rebuilds them. TabGroupsOf sets the numbering that the other
 * functions share; it is worked out afresh each time, so a number or row pointer should not be
 * kept across a change to the notebook. CaptureTabGroups turns the rows into lists of paths, and
 * ApplyTabGroups repeats the splits and moves on pages that are already open.
 */
#include "ide/app/tab_groups.h"

#include <algorithm>

namespace obrenta {

namespace {

wxRect ScreenRectOf(wxWindow* window) { return window->GetScreenRect(); }

// Moves a page into another tab row: the notebook adds pages to the row of
// its selected page, so that row's page is selected first.
bool MovePageToGroup(wxAuiNotebook& book, wxWindow* page, wxAuiTabCtrl* target) {
  if (!target || target->GetPageCount() == 0) return false;
  wxWindow* anchor = target->GetPage(0).window;
  int index = book.GetPageIndex(page);
  // An anchor equal to the page means that it already stands first in the target row.
  if (index == wxNOT_FOUND || anchor == page) return false;
  // Caption, bitmap and tooltip are read before RemovePage, since the notebook forgets them with
  // the page. RemovePage leaves the window itself alive.
  wxString caption = book.GetPageText(static_cast<size_t>(index));
  wxBitmap bitmap = book.GetPageBitmap(static_cast<size_t>(index));
  wxString tooltip = book.GetPageToolTip(static_cast<size_t>(index));
  book.RemovePage(static_cast<size_t>(index));
  // The anchor's index is looked up only now because the removal shifts later pages: with page 1
  // removed, an anchor at 3 is at 2.
  book.SetSelection(static_cast<size_t>(book.GetPageIndex(anchor)));
  book.AddPage(page, caption, true, bitmap);
  book.SetPageToolTip(static_cast<size_t>(book.GetPageIndex(page)), tooltip);
  return true;
}

}  // namespace

std::vector<wxAuiTabCtrl*> TabGroupsOf(wxAuiNotebook& book) {
  std::vector<wxAuiTabCtrl*> groups;
  for (wxWindow* child : book.GetChildren())
    if (auto* tabs = dynamic_cast<wxAuiTabCtrl*>(child); tabs && tabs->GetPageCount() > 0)
      groups.push_back(tabs);
  // Left to right, then top to bottom: rows at (400, 0), (0, 300) and (0, 0) come out as (0, 0),
  // (0, 300), (400, 0).
  std::stable_sort(groups.begin(), groups.end(), [](wxAuiTabCtrl* a, wxAuiTabCtrl* b) {
    wxRect ra = ScreenRectOf(a), rb = ScreenRectOf(b);
    return ra.x != rb.x ? ra.x < rb.x : ra.y < rb.y;
  });
  return groups;
}

int GroupOfPage(wxAuiNotebook& book, wxWindow* page) {
  std::vector<wxAuiTabCtrl*> groups = TabGroupsOf(book);
  for (size_t g = 0; g < groups.size(); ++g)
    if (groups[g]->GetIdxFromWindow(page) != wxNOT_FOUND) return static_cast<int>(g);
  return -1;
}

TabGroupChoices TabGroupChoicesFor(wxAuiNotebook& book, wxWindow* page) {
  TabGroupChoices choices;
  std::vector<wxAuiTabCtrl*> groups = TabGroupsOf(book);
  int group = GroupOfPage(book, page);
  if (group < 0) return choices;
  // A page alone in its row cannot found a new group, as its old row would be left empty. For such
  // a page in group 0 of 2, only moveNext is true.
  choices.newGroup = groups[static_cast<size_t>(group)]->GetPageCount() > 1;
  choices.moveNext = group + 1 < static_cast<int>(groups.size());
  choices.movePrevious = group > 0;
  return choices;
}

wxWindow* PageOfTabEvent(const wxAuiNotebookEvent& event) {
  if (event.GetSelection() == wxNOT_FOUND) return nullptr;
  auto index = static_cast<size_t>(event.GetSelection());
  // The notebook passes the row's events on with its own index.
  if (auto* book = dynamic_cast<wxAuiNotebook*>(event.GetEventObject()))
    return index < book->GetPageCount() ? book->GetPage(index) : nullptr;
  auto* tabs = dynamic_cast<wxAuiTabCtrl*>(event.GetEventObject());
  return tabs ? tabs->GetWindowFromIdx(index) : nullptr;
}

// True only for a point inside the notebook and off its visible tab rows; hidden rows are passed
// over because their rectangles cover nothing on the screen.
bool IsDropOutsideTabRows(wxAuiNotebook& book, const wxPoint& screenPoint) {
  if (!book.GetScreenRect().Contains(screenPoint)) return false;
  for (wxWindow* child : book.GetChildren())
    if (dynamic_cast<wxAuiTabCtrl*>(child) && child->IsShown() &&
        child->GetScreenRect().Contains(screenPoint))
      return false;
  return true;
}

bool NewTabGroup(wxAuiNotebook& book, wxWindow* page, bool vertical) {
  int index = book.GetPageIndex(page);
  if (index == wxNOT_FOUND || !TabGroupChoicesFor(book, page).newGroup) return false;
  book.Split(static_cast<size_t>(index), vertical ? wxRIGHT : wxBOTTOM);
  // The page is looked up again, as its index from before Split need not hold after it.
  book.SetSelection(static_cast<size_t>(book.GetPageIndex(page)));
  return true;
}

bool MoveToTabGroup(wxAuiNotebook& book, wxWindow* page, int step) {
  std::vector<wxAuiTabCtrl*> groups = TabGroupsOf(book);
  int group = GroupOfPage(book, page);
  int target = group + step;
  // The test of group is needed beside that of target: a page in no row has group -1, and a step
  // of 1 would make target a valid 0.
  if (group < 0 || target < 0 || target >= static_cast<int>(groups.size())) return false;
  return MovePageToGroup(book, page, groups[static_cast<size_t>(target)]);
}

TabGroupLayout CaptureTabGroups(wxAuiNotebook& book,
                                const std::function<std::string(wxWindow*)>& pathOfPage) {
  TabGroupLayout layout;
  std::vector<wxAuiTabCtrl*> groups = TabGroupsOf(book);
  wxRect first = groups.empty() ? wxRect() : ScreenRectOf(groups.front());
  for (wxAuiTabCtrl* tabs : groups) {
    TabGroup group;
    // The direction is judged against the first row alone: with that row at x 0, one at x 400 is
    // vertical and one below it at x 0 is not.
    group.vertical = ScreenRectOf(tabs).x > first.x;
    for (size_t i = 0; i < tabs->GetPageCount(); ++i) {
      std::string path = pathOfPage(tabs->GetPage(i).window);
      if (!path.empty()) group.documents.push_back(path);
    }
    // A row is recorded even when none of its pages has a path, so that index 0 stays the first
    // row, which ApplyTabGroups leaves in place.
    layout.push_back(std::move(group));
  }
  return layout;
}

void ApplyTabGroups(wxAuiNotebook& book, const TabGroupLayout& layout,
                    const std::function<wxWindow*(const std::string&)>& pageOfPath) {
  // Group 0 is whatever remains in the first row. In each later group the first page that is open
  // founds the row and the following ones are moved into it; paths without an open page are
  // skipped.
  for (size_t g = 1; g < layout.size(); ++g) {
    wxAuiTabCtrl* created = nullptr;
    for (const std::string& path : layout[g].documents) {
      wxWindow* page = pageOfPath(path);
      if (!page || book.GetPageIndex(page) == wxNOT_FOUND) continue;
      if (!created) {
        // A split is refused when the page is alone in its row; the rest of this group then stays
        // where it is.
        if (!NewTabGroup(book, page, layout[g].vertical)) break;
        wxAuiTabCtrl* tabs = nullptr;
        int index = 0;
        if (book.FindTab(page, &tabs, &index)) created = tabs;
        continue;
      }
      wxAuiTabCtrl* tabs = nullptr;
      int index = 0;
      if (book.FindTab(page, &tabs, &index) && tabs != created)
        MovePageToGroup(book, page, created);
    }
  }
}

}  // namespace obrenta
