#include "ide/core/save_round.h"

#include <gtest/gtest.h>

#include <string>

namespace obrenta {
namespace {

// The answers given in turn ("y" saves, "n" drops, "c" cancels; "-" is a
// document that asks nothing), what was asked, and what the round gives up.
TEST(SaveRound, ANoTakesEffectOnlyWhenTheRoundGoesThrough) {
  struct Case {
    std::string answers;
    bool canCancel;
    size_t asked;
    bool completed;
    std::vector<size_t> dropped;
  } cases[] = {
      {"nn", true, 2, true, {0, 1}}, {"n-y", true, 3, true, {0}},
      {"nc", true, 2, false, {}},    // Cancel after a No: nothing given up
      {"ncn", true, 2, false, {}},   // and nothing more asked
      {"cn", false, 2, false, {1}},  // an exit that cannot stop asks them all
      {"ync", true, 3, false, {}},   {"", true, 0, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers + (c.canCancel ? " may cancel" : " cannot cancel"));
    size_t asked = 0;
    SaveRound round = AskAboutEach(
        c.answers.size(),
        [&](size_t i) {
          ++asked;
          switch (c.answers[i]) {
            case 'n': return SaveAnswer::kDropChanges;
            case 'c': return SaveAnswer::kCancelled;
            default: return SaveAnswer::kSaved;
          }
        },
        c.canCancel);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(round.completed, c.completed);
    EXPECT_EQ(round.dropped, c.dropped);
  }
}

}  // namespace
}  // namespace obrenta
