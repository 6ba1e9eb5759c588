#include "ide/app/clipboard_text.h"

#include <wx/dataobj.h>

namespace obrenta {

namespace {

bool HoldsTextNow() {
  bool text = false;
  if (wxTheClipboard->Open()) {
    text = wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT);
    wxTheClipboard->Close();
  }
  return text;
}

}  // namespace

// The first answer is waited for, so that Paste starts right.
CClipboardText::CClipboardText()
    : m_bHoldsText(HoldsTextNow()), m_askedAt(std::chrono::steady_clock::now()) {
  Bind(wxEVT_CLIPBOARD_CHANGED, &CClipboardText::OnAnswer, this);
}

bool CClipboardText::HoldsText() {
  if (!m_bAsking && std::chrono::steady_clock::now() - m_askedAt >= kFreshFor) AskOwner();
  return m_bHoldsText;
}

void CClipboardText::AskOwner() {
  m_askedAt = std::chrono::steady_clock::now();
  m_bAsking = wxTheClipboard->IsSupportedAsync(this);
}

void CClipboardText::OnAnswer(wxClipboardEvent& event) {
  m_bAsking = false;
  m_bHoldsText =
      event.SupportsFormat(wxDataFormat(wxDF_UNICODETEXT)) || event.SupportsFormat(wxDataFormat(wxDF_TEXT));
}

// Kept until exit: an answer may still be on its way when the program ends.
CClipboardText& TheClipboardText() {
  static auto* clipboard = new CClipboardText;
  return *clipboard;
}

}  // namespace obrenta
