#include "ide/app/full_screen_bar.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/display.h>
#include <wx/sizer.h>

#include "ide/app/frame_api.h"
#include "ide/core/command_table.h"

namespace obrenta {

namespace {

const char kBarTitle[] = "Full Screen";
const char kButtonText[] = "Close Full Screen";
const int kScreenMargin = 24;
// Room beside the title in the bar's caption for the window manager's
// icon and buttons, in lines of the caption's font.
const int kCaptionButtonsRoom = 8;

// The width at which the caption shows the whole title (window managers
// draw it in bold).
int WidthForTitle(wxWindow& bar) {
  wxFont font = bar.GetFont().Bold();
  int width = 0, height = 0;
  bar.GetTextExtent(kBarTitle, &width, &height, nullptr, nullptr, &font);
  return width + kCaptionButtonsRoom * bar.GetCharHeight();
}

}  // namespace

CFullScreenBar::CFullScreenBar(wxFrame* frame)
    : wxFrame(frame, wxID_ANY, kBarTitle, wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxCLOSE_BOX | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT |
                  wxFRAME_NO_TASKBAR),
      m_pFrame(frame) {
  const int command = WxId(ID_VIEW_FULL_SCREEN);
  auto* button = new wxButton(this, command, kButtonText);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(button, 1, wxEXPAND | wxALL, 4);
  SetSizerAndFit(sizer);
  SetMinClientSize(wxSize(std::max(GetClientSize().x, WidthForTitle(*this)), GetClientSize().y));
  SetClientSize(GetMinClientSize());
  if (const wxAcceleratorTable* keys = frame->GetAcceleratorTable(); keys && keys->IsOk())
    SetAcceleratorTable(*keys);
  button->Bind(wxEVT_BUTTON, [this, command](wxCommandEvent&) { RunInFrame(command); });
  Bind(wxEVT_MENU, [this](wxCommandEvent& event) { RunInFrame(event.GetId()); });
  Bind(wxEVT_CLOSE_WINDOW, [this, command](wxCloseEvent&) { RunInFrame(command); });
  int display = wxDisplay::GetFromWindow(frame);
  wxRect screen =
      wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetGeometry();
  Move(screen.GetRight() - GetSize().x - kScreenMargin, screen.GetTop() + kScreenMargin);
}

// Runs after the current event: the command may destroy the bar.
void CFullScreenBar::RunInFrame(int wxId) {
  m_pFrame->CallAfter([frame = m_pFrame, wxId] {
    wxCommandEvent command(wxEVT_MENU, wxId);
    command.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(command);
  });
}

void CFullScreenMode::Toggle(wxFrame& frame) {
  bool full = !frame.IsFullScreen();
  frame.ShowFullScreen(full);
  if (full && !m_pBar) {
    m_pBar = new CFullScreenBar(&frame);
    m_pBar->Show();
  } else if (!full && m_pBar) {
    m_pBar->Destroy();
    m_pBar = nullptr;
  }
}

}  // namespace obrenta
