// Tab groups of the document area: the splits of its notebook into several
// tab rows side by side or one below another.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/aui/auibook.h>

#include "ide/core/tab_group_layout.h"

namespace obrenta {

// The tab rows of the notebook, left to right, then top to bottom.
std::vector<wxAuiTabCtrl*> TabGroupsOf(wxAuiNotebook& book);
// The index of the group that shows the page, -1 when none does.
int GroupOfPage(wxAuiNotebook& book, wxWindow* page);

// What the tab commands may do with the page now.
struct TabGroupChoices {
  bool newGroup = false;      // the page's group holds another page
  bool moveNext = false;      // a group follows the page's
  bool movePrevious = false;  // a group precedes the page's
};
TabGroupChoices TabGroupChoicesFor(wxAuiNotebook& book, wxWindow* page);

// The page of a tab event. A tab row's own event carries the tab's index
// within that row, which is not the notebook's index once there are several
// groups.
wxWindow* PageOfTabEvent(const wxAuiNotebookEvent& event);

// Whether a tab dropped at the screen point asks where to put the page: the
// point lies in the document area but on none of its tab rows.
bool IsDropOutsideTabRows(wxAuiNotebook& book, const wxPoint& screenPoint);

// Splits the page off into a new group beside (vertical) or below the others.
bool NewTabGroup(wxAuiNotebook& book, wxWindow* page, bool vertical);
// Moves the page into the next (step 1) or previous (step -1) group.
bool MoveToTabGroup(wxAuiNotebook& book, wxWindow* page, int step);

// The groups with the paths of their pages (pages without a path are left out).
TabGroupLayout CaptureTabGroups(wxAuiNotebook& book,
                                const std::function<std::string(wxWindow*)>& pathOfPage);
// Arranges the open pages into the groups of a layout; pages of paths that
// are not open are skipped.
void ApplyTabGroups(wxAuiNotebook& book, const TabGroupLayout& layout,
                    const std::function<wxWindow*(const std::string&)>& pageOfPath);

}  // namespace obrenta
