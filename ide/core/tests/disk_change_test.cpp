/*
 * Checks how a remembered file identity is compared with the present one, giving unchanged,
 * changed or gone, and the question asked before overwriting. Both functions are called with
 * literal values, so no file is touched.
 */
#include "ide/core/disk_change.h"

#include <gtest/gtest.h>

namespace obrenta {
namespace {

TEST(DiskChange, AnyPartOfTheIdentityTellsAChange) {
  // Each changed row below differs from this value in a single field, so a comparison that skipped
  // a field would fail its row. The last number tells apart two writes within one second.
  const pelmora::FileIdentity known{1, 100, 42, {1700000000, 5}};
  struct Case {
    const char* what;
    std::optional<pelmora::FileIdentity> now;
    DiskChange change;
  } cases[] = {
      {"the same", known, DiskChange::kNone},
      {"another device", pelmora::FileIdentity{2, 100, 42, {1700000000, 5}}, DiskChange::kChanged},
      {"another file", pelmora::FileIdentity{1, 101, 42, {1700000000, 5}}, DiskChange::kChanged},
      {"another size", pelmora::FileIdentity{1, 100, 43, {1700000000, 5}}, DiskChange::kChanged},
      {"written in the same second", pelmora::FileIdentity{1, 100, 42, {1700000000, 6}},
       DiskChange::kChanged},
      {"no file", std::nullopt, DiskChange::kGone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChangeOnDisk(known, c.now), c.change);
  }
}

TEST(DiskChange, QuestionSaysWhatHappened) {
  EXPECT_EQ(OverwriteQuestion("/p/a.c", DiskChange::kChanged),
            "The file \"/p/a.c\" was changed by another program since it was opened or saved "
            "here.\n\nSave the text of the editor over it? No leaves the file as it is.");
  EXPECT_NE(OverwriteQuestion("/p/a.c", DiskChange::kGone).find("removed or renamed"),
            std::string::npos);
}

}  // namespace
}  // namespace obrenta
