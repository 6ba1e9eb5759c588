/*
 * Puts one question per document to the callback and collects the answers, leaving it to the
 * caller to act on the dropped indexes.
 */
#include "ide/core/save_round.h"

namespace obrenta {

SaveRound AskAboutEach(size_t count, const std::function<SaveAnswer(size_t)>& ask, bool canCancel) {
  SaveRound round;
  for (size_t i = 0; i < count; ++i) {
    switch (ask(i)) {
      case SaveAnswer::kSaved: break;
      case SaveAnswer::kDropChanges: round.dropped.push_back(i); break;
      case SaveAnswer::kCancelled:
        round.completed = false;
        if (canCancel) {
          // Documents already answered with No keep their changes too.
          round.dropped.clear();
          return round;
        }
        break;
    }
  }
  return round;
}

}  // namespace obrenta
