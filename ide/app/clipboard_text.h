#pragma once
// Whether the clipboard holds text, for enabling Paste. The commands' enabling
// is asked at every idle round, and asking the clipboard's owner waits for
// its answer: the answer is kept and asked again without waiting, at most a
// few times a second.

#include <chrono>

#include <wx/clipbrd.h>
#include <wx/event.h>

namespace obrenta {

class CClipboardText : public wxEvtHandler {
 public:
  CClipboardText();
  // The latest answer; an answer older than kFreshFor is asked again and
  // the new one comes with a later idle round.
  bool HoldsText();

  static constexpr std::chrono::milliseconds kFreshFor{200};

 private:
  void AskOwner();
  void OnAnswer(wxClipboardEvent& event);

  bool m_bHoldsText = false;
  bool m_bAsking = false;
  std::chrono::steady_clock::time_point m_askedAt;
};

// The program's one clipboard.
CClipboardText& TheClipboardText();

}  // namespace obrenta
