// The Sonaveth stand-ins run as programs: what they place and what they refuse.
#include <signal.h>
#include <sys/resource.h>

#include "resbuilder/tests/gastrel_fixture.h"
#include "test_support/child_process.h"

namespace gastrel::test {
namespace {

// Each Run replaces errors_, so a test has to look at the message of one run before it starts the
// next. Files are written by their plain names with Put and handed to the tools as full paths
// through Path.
class StandInTest : public GastrelTest {
 protected:
  // Runs a stand-in tool; its exit code, and its standard error in errors_.
  int Run(const std::string& tool, std::vector<std::string> args) {
    // The arguments are taken by value, so the tool's path can go in front of them without
    // touching the caller's list.
    args.insert(args.begin(), kStandInFolder + "/bin/" + tool);
    pelmora::test::ChildStart start(std::move(args));
    // Both runs of a test share the name tool.err; it is read back only after RunForExitCode has
    // given the exit code, when the tool has finished writing.
    start.WriteTo(1, "/dev/null").WriteTo(2, Path("tool.err"));
    const int exitCode = pelmora::test::RunForExitCode(start);
    errors_ = ReadFile(Path("tool.err"));
    return exitCode;
  }
};

TEST_F(StandInTest, AssemblerTextBecomesAnObjectModule) {
  // The module is not a line-by-line copy: the extrn line moves ahead of the segment, the .org
  // address joins the segment line as "at 0F0000h", and the comment and blank lines disappear.
  Put("w.mca",
      ".aseg VM_USER_DATA, const\n.org 0F0000h\n\n.extrn (const) snd_a ; a sound\n\t.dcd "
      "snd_a\n\n.end\n");
  ASSERT_EQ(Run("mkmco.exe", {Path("w.mca")}), 0) << errors_;
  EXPECT_EQ(ReadFile(Path("w.mco")),
            "mco 1\nextrn snd_a\nsegment VM_USER_DATA const at 0F0000h\ndcd snd_a\nend\n");
  // An address whose digits begin with a letter is written so that it reads back.
  Put("w.mca", ".aseg D, const\n.org 0A00000h\n.end\n");
  // A00000h already fills six digits, so the leading zero makes a seventh. The address lies beyond
  // the end of the flash at 100000h, yet assembling succeeds: that limit shows up only when
  // mkexe.exe places data.
  ASSERT_EQ(Run("mkmco.exe", {Path("w.mca")}), 0) << errors_;
  EXPECT_EQ(ReadFile(Path("w.mco")), "mco 1\nsegment D const at 0A00000h\nend\n");
}

TEST_F(StandInTest, AssemblerRefusesWhatItDoesNotKnow) {
  // Each text breaks one rule. 0F0000 fails only because its closing h is absent, and the .org
  // case fails because a .dcd already stands before it in the segment. A missing .end has no line
  // to point at, so its message carries no line number.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {".aseg D, const\n.dcd x\n.end\n", "line 2: undeclared symbol 'x'"},
      {".aseg D, const\n.extrn (const) x\n.dcd x\n.org 0F0000h\n.end\n",
       "line 4: '.org' must open a segment"},
      {".aseg D, const\n.db 1\n.end\n", "line 2: unknown directive '.db'"},
      {".aseg D\n.end\n", "line 1: expected '.aseg name, class'"},
      {".aseg D, const\n.org 0F0000\n.end\n", "line 2: bad address '0F0000'"},
      {".aseg D, const\n", "missing '.end'"},
  };
  for (const auto& c : cases) {
    Put("bad.mca", c.text);
    // Removing the module first keeps a file left by one failing case from making the next case
    // fail as well.
    std::filesystem::remove(Path("bad.mco"));
    EXPECT_EQ(Run("mkmco.exe", {Path("bad.mca")}), 1) << c.text;
    EXPECT_EQ(errors_, "mkmco.exe: " + Path("bad.mca") + ": " + c.message + "\n");
    EXPECT_FALSE(std::filesystem::exists(Path("bad.mco")));
  }
}

// Every kind of white space separates words, and a line of nothing else is blank.
TEST_F(StandInTest, AnyWhiteSpaceIsBlank) {
  // The two data bytes land at address 0, the lowest free one, so the image is a single record:
  // length 02, offset 0000, type 00, bytes 01 02. Its checksum FB brings the sum 02 + 01 + 02 up
  // to 100h. No upper-address record is needed.
  Put("ws.mco",
      "mco 1\n\f\n\v\n \t\v\f\r\nsegment\vS\fconst\npublic\fX\ndata\v01\f02\r\n\f\nend\n");
  ASSERT_EQ(Run("mkexe.exe", {"-r", Path("ws.mco"), "-h", Path("o.hex")}), 0) << errors_;
  EXPECT_EQ(ReadFile(Path("o.hex")), ":020000000102FB\n:00000001FF\n");

  Put("ws.mca", ".aseg\vD,\fconst\n\f\n\v\n.org\f0F0000h\n.extrn\v(const) x\n.dcd\fx\n\v.end\f\n");
  ASSERT_EQ(Run("mkmco.exe", {Path("ws.mca")}), 0) << errors_;
  EXPECT_EQ(ReadFile(Path("ws.mco")), "mco 1\nextrn x\nsegment D const at 0F0000h\ndcd x\nend\n");
}

// Placed bytes that follow on make one stretch, cut into records of at most
// 16 bytes that end at each 64 KB boundary; a gap starts a new record.
TEST_F(StandInTest, HexRecordsFollowTheStretchesOfPlacedBytes) {
  std::string twenty;
  for (char c = 0; c < 20; ++c) twenty += c;
  Put("twenty.bin", twenty);
  // A -c byte goes right after the data before it. The file covers 02FFF8h to 03000Bh, so 170 (AA)
  // follows at 03000Ch. The boundary at 030000h cuts the stretch into 8 bytes and 13 bytes, with
  // an address record for upper half 0003 between them. The byte at 030100h has the same upper
  // half and needs no further address record.
  ASSERT_EQ(Run("mkexe.exe", {"-p", "02FFF8h", "-i", Path("twenty.bin"), "-c", "170", "-p",
                              "030100h", "-c", "1", "-h", Path("o.hex")}),
            0)
      << errors_;
  EXPECT_EQ(ReadFile(Path("o.hex")),
            ":020000040002F8\n:08FFF8000001020304050607E5\n:020000040003F7\n"
            ":0D00000008090A0B0C0D0E0F10111213AAA7\n:0101000001FD\n:00000001FF\n");
}

// An output that cannot be written whole (here: larger than the file size the
// tool may write) leaves the file from before as it was.
TEST_F(StandInTest, AFailedWriteKeepsTheOutputFromBefore) {
  // As hex text the 4096 bytes make 256 records of 44 characters, about 11 KB, well over the 1024
  // bytes allowed below.
  Put("big.bin", std::string(4096, 'x'));
  Put("o.hex", "old\n");
  struct sigaction ignore = {}, before;
  ignore.sa_handler = SIG_IGN;
  // By default SIGXFSZ ends a process that passes its file size limit. An ignored signal stays
  // ignored in a program started from here, so the tool lives on to see the failed write and exit
  // with 1.
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &before), 0);  // the write fails instead
  rlimit limit, saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  limit = saved;
  // Only the soft limit goes down. The hard limit stays, so the saved value can be put back
  // without special rights.
  limit.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const int exitCode =
      Run("mkexe.exe", {"-p", "030000h", "-i", Path("big.bin"), "-h", Path("o.hex")});
  // Limit and signal action belong to the whole test process, so both are restored before the
  // checks and before later tests write files.
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &before, nullptr);
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(errors_, "mkexe.exe: cannot write '" + Path("o.hex") + "'\n");
  EXPECT_EQ(ReadFile(Path("o.hex")), "old\n");
}

TEST_F(StandInTest, RelocatableDataGoesAroundExcludedAndAbsoluteRanges) {
  Put("abs.mco", "mco 1\nsegment FIXED const at 30004h\npublic F\ndata AA\nend\n");
  Put("rel.mco",
      "mco 1\nsegment ONE const\npublic R1\ndata 01 02 03\nsegment TWO const\npublic R2\ndata 04 "
      "05\nend\n");
  // FIXED takes its address first although it would also be first in any order here; the
  // relocatable segments then fill what is free. ONE needs three bytes and fits at 030000h. Only
  // 030003h is left before FIXED, too little for the two bytes of TWO, which goes to 030005h. The
  // end of the -x range is included in it, while the ends in the map are one past the last byte.
  ASSERT_EQ(Run("mkexe.exe", {"-x", "0:02FFFFh", "-r", Path("abs.mco"), "-r", Path("rel.mco"), "-m",
                              Path("o.map"), "-b", Path("o.bin")}),
            0)
      << errors_;
  EXPECT_EQ(ReadFile(Path("o.map")),
            "; placement map\n"
            "segment FIXED const 030004h 030005h " +
                Path("abs.mco") +
                "\n"
                "segment ONE const 030000h 030003h " +
                Path("rel.mco") +
                "\n"
                "segment TWO const 030005h 030007h " +
                Path("rel.mco") +
                "\n"
                "symbol F 030004h " +
                Path("abs.mco") +
                "\n"
                "symbol R1 030000h " +
                Path("rel.mco") +
                "\n"
                "symbol R2 030005h " +
                Path("rel.mco") + "\n");
  // The FF is the single free byte at 030003h that TWO could not use.
  EXPECT_EQ(ReadFile(Path("o.bin")).substr(0x30000), "\x01\x02\x03\xFF\xAA\x04\x05");
}

// Every unplaced byte below the highest placed one reads 0xFF, however long
// the gap; an old, longer image is replaced whole.
TEST_F(StandInTest, RawImageFillsEveryGapAndReplacesAnOldImage) {
  // The old image is zeros and longer than the new one, so both unfilled gaps and a leftover tail
  // would show.
  Put("o.bin", std::string(0x40000, '\0'));
  Put("code.bin", "\x10\x20\x30\x40\x50");
  ASSERT_EQ(Run("mkexe.exe", {"-p", "020000h", "-i", Path("code.bin"), "-p", "02FFF0h", "-c", "1",
                              "-c", "3", "-b", Path("o.bin")}),
            0)
      << errors_;
  // The five code bytes end at 0x20005, where the second gap begins. The image stops after the
  // byte at 0x2FFF1, 0x2FFF2 bytes in all.
  const std::string expected = std::string(0x20000, '\xFF') + "\x10\x20\x30\x40\x50" +
                               std::string(0x2FFF0 - 0x20005, '\xFF') + "\x01\x03";
  EXPECT_EQ(ReadFile(Path("o.bin")), expected);
}

// A module's data are counted against the flash before they are read: a
// module that names a 1 MB file 3,000 times is refused at the second such
// line, having read the file once.
TEST_F(StandInTest, DataPastTheFlashIsRefusedBeforeItIsRead) {
  Put("big.raw", std::string(0x100000, 'b'));
  std::string text = "mco 1\nsegment S const\npublic Big\n";
  for (int i = 0; i < 3000; ++i) text += "file big.raw\n";
  Put("big.mco", text + "end\n");
  EXPECT_EQ(Run("mkexe.exe", {"-r", Path("big.mco"), "-h", Path("o.hex")}), 1);
  EXPECT_EQ(errors_, "mkexe.exe: " + Path("big.mco") + ":5: data file '" + Path("big.raw") +
                         "': more data than the flash holds\n");
  EXPECT_FALSE(std::filesystem::exists(Path("o.hex")));
  rusage usage;
  // RUSAGE_CHILDREN gives the peak of the largest child waited for so far, not a sum, so tools run
  // by earlier tests in this process count towards the bound too.
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 256 * 1024);  // kilobytes: far below the 3 GB of every line read
}

TEST_F(StandInTest, PlacementErrors) {
  // These modules are shared by the cases below. a.mco is valid by itself and fails only through
  // what it is combined with.
  Put("a.mco", "mco 1\nsegment S const\npublic X\ndata 01\nend\n");
  Put("dup.mco", "mco 1\nsegment S const\npublic X\ndata 02\nend\n");
  Put("excl.mco", "mco 1\nsegment S const at 80000h\ndata 02\nend\n");
  Put("junk.mco", "not a module\n");
  Put("bytes.mco", "mco 1\nsegment S const\ndata 1FF\nend\n");
  Put("nofile.mco", "mco 1\nsegment S const\nfile missing.raw\nend\n");
  Put("one.bin", "1");
  Put("b.mco", "mco 1\nsegment S const\npublic Z\ndata 03\nend\n");
  Put("slots.mco", "mco 1\nextrn Y\nsegment T const\ndcd Y\nend\n");
  // This file is exactly as large as the flash, so it is accepted alone and one byte more from any
  // source is refused.
  Put("flash.raw", std::string(0x100000, 'f'));
  Put("more.mco", "mco 1\nsegment S const\nfile flash.raw\ndata 01\nend\n");
  // The overlong line is only a comment, but the length limit holds for it too.
  Put("long.mco", "mco 1\n; " + std::string((3 << 20) + 100, 'x') + "\nend\n");
  Put("cut.mco", "mco 1\nsegment S const\npublic X\ndata 01");  // a partial copy
  Put("header.mco", "mco 1\n");
  Put("after.mco", "mco 1\nsegment S const\npublic X\ndata 01\nend\n\n; note\ndata 02\n");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-r", Path("a.mco"), "-r", Path("dup.mco")},
       "symbol X defined twice (" + Path("dup.mco") + ")"},
      {{"-x", "080000h:0EFFFFh", "-r", Path("excl.mco")},
       "segment S of " + Path("excl.mco") + " at 080000h lies outside the usable flash"},
      {{"-r", Path("junk.mco")}, Path("junk.mco") + ":1: not an object module"},
      {{"-r", Path("bytes.mco")}, Path("bytes.mco") + ":3: bad data byte '1FF'"},
      {{"-r", Path("nofile.mco")},
       Path("nofile.mco") + ":3: cannot read data file '" + Path("missing.raw") + "'"},
      {{"-r", Path("none.mco")}, "cannot open module '" + Path("none.mco") + "'"},
      {{"-r", "/dev/zero"}, "cannot open module '/dev/zero'"},
      {{"-r", Path("slots.mco")}, "unresolved symbol Y: not defined in any module"},
      {{"-r", Path("slots.mco"), "-r", Path("a.mco")},
       "unresolved symbol Y: not defined in " + Path("a.mco")},
      {{"-r", Path("a.mco"), "-r", Path("slots.mco"), "-r", Path("b.mco"), "-r", Path("excl.mco")},
       "unresolved symbol Y: not defined in " + Path("a.mco") + ", " + Path("b.mco") + " or " +
           Path("excl.mco")},
      {{"-r", Path("more.mco")}, Path("more.mco") + ":4: more data than the flash holds"},
      {{"-r", Path("long.mco")}, Path("long.mco") + ":2: line too long"},
      {{"-r", Path("cut.mco")}, Path("cut.mco") + ":5: missing 'end'"},
      {{"-r", Path("header.mco")}, Path("header.mco") + ":2: missing 'end'"},
      {{"-r", Path("a.mco"), "-r", Path("after.mco")}, Path("after.mco") + ":8: text after 'end'"},
      {{"-i", Path("flash.raw"), "-i", Path("one.bin")},
       "'" + Path("one.bin") + "': more data than the flash holds"},
      {{"-i", Path("flash.raw"), "-c", "1"}, "more data than the flash holds"},
      {{"-i", Path("flash.raw"), "-r", Path("a.mco")},
       Path("a.mco") + ":4: more data than the flash holds"},
      {{"-c", "1", "-r", Path("more.mco")},
       Path("more.mco") + ":3: data file '" + Path("flash.raw") +
           "': more data than the flash holds"},
      {{"-p", "020000h", "-i", Path("one.bin"), "-p", "020000h", "-c", "1"},
       "data overlap at 020000h"},
      {{"-p", "0FFFFFh", "-c", "1", "-c", "2"}, "data at 100000h runs past the end of flash"},
      {{"-c", "-1"}, "bad constant byte '-1'"},
      {{"-x", "30000h:20000h"}, "bad range '30000h:20000h'"},
      {{"-q", "1"}, "unknown option '-q'"},
      {{"-b"}, "option '-b' needs a value"},
  };
  for (const auto& c : cases) {
    // The -h pair goes first because the last case ends in a bare -b, which would otherwise take
    // "-h" as its value. It also gives each case an output file that must not appear.
    std::vector<std::string> args = {"-h", Path("o.hex")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(Run("mkexe.exe", args), 1) << c.message;
    EXPECT_EQ(errors_, "mkexe.exe: " + c.message + "\n");
    EXPECT_FALSE(std::filesystem::exists(Path("o.hex"))) << c.message;
  }
}

}  // namespace
}  // namespace gastrel::test
