// What the Keelo program says when a file cannot be written: the file the
// user named, never a temporary one of the build's, and the system's reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelo_run.h"
#include "tree_state.h"

namespace {

using namespace keelo_test;

// The resource step's work files lie on a disk that is full: the message
// names the flash image they go into and the real error, not a work file
// that the user never named, nor "create" for a full disk; nothing changes
// and nothing is left.
TEST_F(KeeloTest, AResourceStepThatCannotWriteNamesTheImageAndWhy) {
  root_.Write("work/sounds.mco", "mco 1\nsegment SOUNDS const\npublic snd_beep\ndata 01 02\nend\n");
  root_.Write("work/player.c",
              "extern far const char snd_beep;\nint main(void)\n{\n"
              "    _PlaySnd(1, &snd_beep, 0);\n    return 0;\n}\n");
  root_.Write("work/player.bin", "old image");
  const TreeState before = StateBelow(work_);
  RunResult r = RunProgram(PELMORA_TOOLCHAIN_DIR "/Keelo", {"-r", "sounds.mco", "player.c"}, work_,
                           tmp_, 60000, nullptr, ShimEnvironment({"KEELO_SHIM_FULL_AT=/krc"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "resource: error R006 -- cannot write output file (player.bin): No space left on "
            "device\n");
  EXPECT_EQ(StateBelow(work_), before);
  EXPECT_TRUE(TmpIsEmpty());
}

}  // namespace
