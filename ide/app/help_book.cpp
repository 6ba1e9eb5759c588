#include "ide/app/help_book.h"

#include <wx/bookctrl.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/stdpaths.h>

#include "ide/app/screen_areas.h"
#include "ide/core/toolkit_folders.h"

namespace obrenta {

namespace {

// Lays out the window and everything in it, the pages of a book at the
// book's size, before they are shown.
void LayOutWhole(wxWindow& window) {
  window.Layout();
  auto* book = dynamic_cast<wxBookCtrlBase*>(&window);
  for (wxWindow* child : window.GetChildren()) {
    if (child->IsTopLevel()) continue;
    if (book && book->FindPage(child) != wxNOT_FOUND) child->SetSize(book->GetClientSize());
    LayOutWhole(*child);
  }
}

// The help window opens over the window it belongs to, whole on that
// window's screen (left alone, it may open partly below the screen). Its
// pages are laid out before it shows: a long list left at its first small
// size gets scroll bars with no room.
class CHelpController : public wxHtmlHelpController {
 public:
  using wxHtmlHelpController::wxHtmlHelpController;

 protected:
  wxHtmlHelpFrame* CreateHelpFrame(wxHtmlHelpData* data) override {
    wxHtmlHelpFrame* frame = wxHtmlHelpController::CreateHelpFrame(data);
    wxRect wanted(frame->GetSize());
    if (wxWindow* parent = frame->GetParent()) wanted = wanted.CentreIn(parent->GetScreenRect());
    PlaceOnScreen(*frame, wanted);
    LayOutWhole(*frame);
    return frame;
  }
};

}  // namespace

wxString HelpBookPath() {
  std::string toolkit = GetToolkitFolder();
  if (!toolkit.empty()) return wxString::FromUTF8(toolkit + "/IDE/Obrenta.htb");
  wxFileName book(wxStandardPaths::Get().GetExecutablePath());
  book.SetExt("htb");
  return book.GetFullPath();
}

std::optional<wxString> FindKeywordPage(const wxHtmlHelpData& data, const wxString& keyword) {
  const wxHtmlHelpDataItems& index = data.GetIndexArray();
  const wxHtmlHelpDataItem* caseless = nullptr;
  for (size_t i = 0; i < index.size(); ++i) {
    if (index[i].name == keyword) return index[i].page;
    if (!caseless && index[i].name.IsSameAs(keyword, false)) caseless = &index[i];
  }
  if (caseless) return caseless->page;
  return std::nullopt;
}

wxHtmlHelpController* OpenHelpBook(wxWindow* parent) {
  static wxHtmlHelpController* controller = nullptr;
  static bool loaded = false;
  if (!controller) {
    // The book is a zip archive: the file system needs its handler once.
    wxFileSystem::AddHandler(new wxArchiveFSHandler);
    // The help window belongs to the main window, never to a document's
    // window that may close before it.
    controller = new CHelpController(wxHF_DEFAULT_STYLE, wxGetTopLevelParent(parent));
  }
  if (!loaded) {
    wxFileName book(HelpBookPath());
    loaded = book.FileExists() && controller->AddBook(book);
  }
  return loaded ? controller : nullptr;
}

bool ShowHelpContents(wxWindow* parent) {
  wxHtmlHelpController* controller = OpenHelpBook(parent);
  return controller && controller->DisplayContents();
}

bool ShowKeywordHelp(wxWindow* parent, const wxString& keyword) {
  wxHtmlHelpController* controller = OpenHelpBook(parent);
  if (!controller) return false;
  std::optional<wxString> page = FindKeywordPage(*controller->GetHelpData(), keyword);
  if (page) return controller->Display(*page);
  return controller->DisplayIndex();
}

}  // namespace obrenta
