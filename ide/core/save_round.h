// The question whether to save, asked about each modified document in turn
// when several close at once (Close All Documents, the Windows dialog's
// Close, the exit). A Yes saves its document at once; a No only marks it:
// its changes are given up when the round has gone through, so that a
// Cancel later in the round leaves every document as it was.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace obrenta {

enum class SaveAnswer {
  kSaved,        // saved, or nothing to save
  kDropChanges,  // No: the changes are not saved
  kCancelled,    // Cancel, or a save that failed
};

struct SaveRound {
  bool completed = true;        // no question was cancelled and every save went through
  std::vector<size_t> dropped;  // the documents whose changes are given up (once completed)
};

// Asks about documents 0 to count - 1 in turn. A cancelled answer ends the
// round when it may be cancelled; otherwise the others are still asked (the
// round is then not completed, and the caller closes them all the same).
SaveRound AskAboutEach(size_t count, const std::function<SaveAnswer(size_t)>& ask, bool canCancel);

}  // namespace obrenta
