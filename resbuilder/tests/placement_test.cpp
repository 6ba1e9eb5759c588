// Placing resource data: the address-slot text, the tool runs with their
// command lines, symbol addresses read back, and every way a run can fail.
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "resbuilder/tests/gastrel_fixture.h"
#include "test_support/full_file_system.h"

namespace gastrel::test {
namespace {

const char kSounds[] =
    "mco 1\n"
    "segment SOUNDS const\n"
    "public A\n"
    "data 01 02 03\n"
    "public B\n"
    "file b.raw\n"
    "public C\n"
    "data c1 c2\n"
    "end\n";

class PlacementTest : public GastrelTest {
 protected:
  void AddSymbols(std::initializer_list<const char*> names) {
    for (const char* name : names) ASSERT_EQ(ResData_AddSymbol(name), 1);
  }
  std::string SoundModule() {
    Put("b.raw", "BBBBB");
    return Put("sounds.mco", kSounds);
  }
  bool WorkFileExists(const char* extension) const {
    return std::filesystem::exists(Path("work") + extension);
  }
};

TEST_F(PlacementTest, NothingToDoWithoutFilesOrWithoutSymbols) {
  ASSERT_EQ(ResData_AddFile(SoundModule().c_str()), 1);
  EXPECT_EQ(Process(), 0);
  ResData_Exit();
  AddSymbols({"A"});
  EXPECT_EQ(Process(), 0);
  EXPECT_FALSE(WorkFileExists(".mca"));
  EXPECT_EQ(errors_, "");
}

TEST_F(PlacementTest, ThreeSymbolsArePlacedAndReadBackInOrder) {
  ASSERT_EQ(ResData_AddFile(SoundModule().c_str()), 1);
  AddSymbols({"A", "B", "C"});
  ASSERT_EQ(Process(), 3) << errors_;
  EXPECT_EQ(ReadFile(Path("work.mca")),
            ".aseg VM_USER_DATA, const\n.org 0F0000h\n\n"
            ".extrn (const) A\n\t.dcd A\n\n"
            ".extrn (const) B\n\t.dcd B\n\n"
            ".extrn (const) C\n\t.dcd C\n\n"
            ".end\n");
  using Pairs = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(HandedOut(), (Pairs{{"A", 0x30000}, {"B", 0x30003}, {"C", 0x30008}}));
  // The resource image holds exactly the placed data from 0x30000.
  EXPECT_EQ(ReadFile(Path("work.bin")), std::string("\x01\x02\x03"
                                                    "BBBBB"
                                                    "\xC1\xC2"));
  // The third slot, 8 bytes after the first, holds C's address.
  EXPECT_NE(ReadFile(Path("work.hex")).find(":0C000000000003000300030008000300E0"),
            std::string::npos);
}

TEST_F(PlacementTest, SymbolsNeedNotFollowTheModulesOrderAndFilesArePlacedAsGiven) {
  const std::string second =
      Put("second.MCO", "mco 1\nsegment MORE const\npublic D\ndata 44\nend\n");
  ASSERT_EQ(ResData_AddFile(SoundModule().c_str()), 1);
  ASSERT_EQ(ResData_AddFile(second.c_str()), 1);
  AddSymbols({"D", "A"});
  ASSERT_EQ(Process(), 2) << errors_;
  using Pairs = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(HandedOut(), (Pairs{{"D", 0x3000A}, {"A", 0x30000}}));
  EXPECT_EQ(ReadFile(Path("work.bin")).size(), 11u);
}

TEST_F(PlacementTest, ToolCommandLines) {
  Put("prepared.hex", ":020000040003F7\n:0100000055AA\n:02000004000FEB\n:0400000000000300F9\n");
  UseSonaveth(
      FakeSonaveth("touch \"${1%.mca}.mco\"", WriteAfterOption("-h", Path("prepared.hex"))));
  const std::string sounds = SoundModule();
  const std::string more = Put("more sounds.mco", "mco 1\nend\n");
  ResData_AddFile(sounds.c_str());
  ResData_AddFile(more.c_str());
  AddSymbols({"A"});
  ASSERT_EQ(Process(), 1) << errors_;
  const std::string bin = Path("fake/bin/"), work = Path("work");
  EXPECT_EQ(ReadFile(bin + "mkmco.exe.args"), bin + "mkmco.exe\n" + work + ".mca\n");
  EXPECT_EQ(ReadFile(bin + "mkexe.exe.args"), bin + "mkexe.exe\n-m\n" + work +
                                                  ".map\n-x\n0:02FFFFh\n-x\n080000h:0EFFFFh\n-r\n" +
                                                  work + ".mco\n-r\n" + sounds + "\n-r\n" + more +
                                                  "\n-b\n" + work + ".bin\n-h\n" + work + ".hex\n");
  using Pairs = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(HandedOut(), (Pairs{{"A", 0x30000}}));
}

TEST_F(PlacementTest, UnsupportedFileTypeIsReportedBeforeAnythingIsWritten) {
  const std::string good = SoundModule();
  const std::string bad = Put("voice.mcx", "");
  ResData_AddFile(good.c_str());
  ResData_AddFile(bad.c_str());
  ResData_AddFile("x.mc");
  AddSymbols({"A"});
  EXPECT_EQ(Process(), -4);
  EXPECT_EQ(errors_, "resource: error R004 -- unsupported input file type (" + bad + ")\n");
  EXPECT_FALSE(WorkFileExists(".mca"));
}

// A tool that goes missing after ResData_Init, or runs and writes nothing.
TEST_F(PlacementTest, MissingOrSilentToolsLeaveOutputsMissingOrStale) {
  const std::string work = Path("work");
  const struct {
    const char* what;
    std::string mkmco, mkexe;  // script bodies; "missing" removes the tool
    std::string message;
  } cases[] = {
      {"no mkmco", "missing", "", "R007 -- cannot update output file (" + work + ".mco)\n"},
      {"mkmco writes nothing", "true", "",
       "R007 -- cannot update output file (" + work + ".mco)\n"},
      {"no mkexe", "touch \"${1%.mca}.mco\"", "missing",
       "R007 -- cannot update output file (" + work + ".hex)\n"},
      {"stale hex", "touch \"${1%.mca}.mco\"", "true",
       "R007 -- cannot update output file (" + work + ".hex)\n"},
  };
  ResData_AddFile(SoundModule().c_str());
  for (const auto& c : cases) {
    const std::string folder = FakeSonaveth(c.mkmco, c.mkexe);
    Put("work.hex", ":00000001FF\n");
    MakeOlder(Path("work.hex"), 3600);
    setenv("PELMORA_SONAVETH", folder.c_str(), 1);
    ASSERT_EQ(ResData_Init(), 0);
    if (c.mkmco == "missing") std::filesystem::remove(folder + "/bin/mkmco.exe");
    if (c.mkexe == "missing") std::filesystem::remove(folder + "/bin/mkexe.exe");
    ResData_AddFile(Path("sounds.mco").c_str());
    AddSymbols({"A"});
    EXPECT_EQ(Process(), -7) << c.what;
    EXPECT_EQ(errors_, "resource: error " + c.message) << c.what;
    EXPECT_TRUE(WorkFileExists(".mca")) << c.what;
  }
}

// A tool file that is there but cannot be started is reported with the
// reason, and an output left by an earlier run does not count as its work,
// however new it looks.
TEST_F(PlacementTest, ToolsThatCannotStartAreReported) {
  const std::string work = Path("work");
  const struct {
    const char* what;
    const char* tool;
    void (*spoil)(const std::string& tool);
    std::string reason, output;
  } cases[] = {
      {"mkmco not executable", "mkmco.exe",
       [](const std::string& tool) { chmod(tool.c_str(), 0644); },
       "cannot start the program: " + std::string(std::strerror(EACCES)), work + ".mco"},
      {"mkexe without its interpreter", "mkexe.exe",
       [](const std::string& tool) { WriteFile(tool, "#!/nonexistent/sh\n"); },
       "cannot start the program: " + std::string(std::strerror(ENOENT)), work + ".hex"},
  };
  ResData_AddFile(SoundModule().c_str());
  for (const auto& c : cases) {
    const std::string folder = FakeSonaveth("touch \"${1%.mca}.mco\"", "true");
    const std::string tool = folder + "/bin/" + c.tool;
    c.spoil(tool);
    for (const char* stale : {"work.mco", "work.hex"}) {
      Put(stale, ":00000001FF\n");
      MakeOlder(Path(stale), -3600);  // an hour ahead: newer than anything written now
    }
    setenv("PELMORA_SONAVETH", folder.c_str(), 1);
    ASSERT_EQ(ResData_Init(), 0);
    ResData_AddFile(Path("sounds.mco").c_str());
    AddSymbols({"A"});
    EXPECT_EQ(Process(), -7) << c.what;
    EXPECT_EQ(errors_, "resource: cannot run " + tool + ": " + c.reason +
                           "\nresource: error R007 -- cannot update output file (" + c.output +
                           ")\n")
        << c.what;
  }
}

// A tool step is judged by the tool's exit status: a failed run fails the
// step, however current the outputs left by an earlier run look. Its own
// message says why; nothing is added that names a work file.
TEST_F(PlacementTest, AFailingToolFailsTheStepWhateverItsOutputsLookLike) {
  const std::string fail = "echo \"$0: it went wrong\" >&2; exit 3";
  const std::string touchMco = "touch \"${1%.mca}.mco\"";
  for (const auto& [mkmco, mkexe] : {std::pair{fail, std::string("true")}, std::pair{touchMco, fail}}) {
    const std::string folder = FakeSonaveth(mkmco, mkexe);
    for (const char* stale : {"work.mco", "work.hex"}) {
      Put(stale, ":00000001FF\n");
      MakeOlder(Path(stale), -86400);  // a day ahead
    }
    setenv("PELMORA_SONAVETH", folder.c_str(), 1);
    ASSERT_EQ(ResData_Init(), 0);
    ResData_AddFile(SoundModule().c_str());
    AddSymbols({"A"});
    EXPECT_EQ(Process(), -7);
    const std::string tool = folder + (mkmco == fail ? "/bin/mkmco.exe" : "/bin/mkexe.exe");
    EXPECT_EQ(errors_, tool + ": it went wrong\n");
  }
}

TEST_F(PlacementTest, AFailedPlacementLeavesNoCurrentHex) {
  // The stand-in refuses a symbol that no module defines and writes nothing.
  ResData_AddFile(SoundModule().c_str());
  AddSymbols({"A", "Nowhere"});
  EXPECT_EQ(Process(), -7);
  EXPECT_EQ(errors_,
            "mkexe.exe: unresolved symbol Nowhere: not defined in " + Path("sounds.mco") + "\n");
  using Pairs = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(HandedOut(), (Pairs{{"A", -1}, {"Nowhere", -1}}));
}

TEST_F(PlacementTest, BadHexOutputIsReportedByNumber) {
  const std::string hex = Path("work.hex"), mco = Path("work.mco");
  const struct {
    const char* what;
    const char* contents;
    std::string message;
    std::vector<std::pair<std::string, int>> handedOut;
  } cases[] = {
      {"slot below 0x30000",
       ":02000004000FEB\n:080000000000030000FF0200F4\n",
       "R010 -- invalid data in output file (" + mco + ")\n",
       {{"A", 0x30000}, {"B", -1}}},
      {"slot at 0x80000",
       ":02000004000FEB\n:080000000000030000000800ED\n",
       "R010 -- invalid data in output file (" + mco + ")\n",
       {{"A", 0x30000}, {"B", -1}}},
      {"slot not filled",
       ":02000004000FEB\n:0400000000000300F9\n",
       "R010 -- invalid data in output file (" + mco + ")\n",
       {{"A", 0x30000}, {"B", -1}}},
      {"malformed",
       ":02000004000F\n",
       "R011 -- unexpected format in output file (" + hex + ")\n",
       {{"A", -1}, {"B", -1}}},
      {"checksum",
       ":02000004000FEC\n",
       "R012 -- invalid checksum in output file (" + hex + ")\n",
       {{"A", -1}, {"B", -1}}},
      {"beyond 0x7FFFF",
       ":020000040007F3\n:10FFF80000000000000000000000000000000000F9\n",
       "R013 -- out of data memory in file (" + hex + ")\n",
       {{"A", -1}, {"B", -1}}},
  };
  for (const auto& c : cases) {
    Put("prepared.hex", c.contents);
    UseSonaveth(
        FakeSonaveth("touch \"${1%.mca}.mco\"", WriteAfterOption("-h", Path("prepared.hex"))));
    ResData_AddFile(SoundModule().c_str());
    AddSymbols({"A", "B"});
    EXPECT_LT(Process(), 0) << c.what;
    EXPECT_EQ(errors_, "resource: error " + c.message) << c.what;
    EXPECT_EQ(HandedOut(), c.handedOut) << c.what;
  }
}

// The HEX file read back must be a regular file (a pipe in its place would
// keep the reader waiting), and of each line only the record is kept: text
// after the checksum, however long, costs no memory.
TEST_F(PlacementTest, HexReadBackTakesARegularFileAndOnlyTheRecords) {
  const std::string hex = Path("work.hex");
  UseSonaveth(FakeSonaveth("touch \"${1%.mca}.mco\"", "rm -f \"" + hex + "\"; mkfifo \"" + hex + "\""));
  ResData_AddFile(SoundModule().c_str());
  AddSymbols({"A"});
  EXPECT_EQ(Process(), -8);
  EXPECT_EQ(errors_, "resource: error R008 -- cannot open output file (" + hex + ")\n");
  std::filesystem::remove(hex);

  Put("prepared.hex", ":02000004000FEB" + std::string(8 << 20, ' ') + "\n:0400000000000300F9\n");
  UseSonaveth(
      FakeSonaveth("touch \"${1%.mca}.mco\"", WriteAfterOption("-h", Path("prepared.hex"))));
  ResData_AddFile(Path("sounds.mco").c_str());
  AddSymbols({"A"});
  EXPECT_EQ(Process(), 1) << errors_;
  using Pairs = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(HandedOut(), (Pairs{{"A", 0x30000}}));
}

TEST_F(PlacementTest, ResourceDataBeyondTheDataFlashIsRefused) {
  Put("big.raw", std::string(0x4FFF0, 'b'));
  Put("big.mco", "mco 1\nsegment BIG const\npublic Big\nfile big.raw\nend\n");
  Put("small.raw", std::string(0x20, 's'));
  Put("small.mco", "mco 1\nsegment SMALL const\npublic Small\nfile small.raw\nend\n");
  Put("huge.raw", std::string(0x50001, 'h'));
  Put("huge.mco", "mco 1\nsegment HUGE const\npublic Huge\nfile huge.raw\nend\n");

  // The small module no longer fits below 0x80000: it lands above the
  // address slots, and its address is refused.
  ResData_AddFile(Path("big.mco").c_str());
  ResData_AddFile(Path("small.mco").c_str());
  AddSymbols({"Big", "Small"});
  EXPECT_EQ(Process(), -10);
  EXPECT_EQ(errors_,
            "resource: error R010 -- invalid data in output file (" + Path("work.mco") + ")\n");
  using Pairs = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(HandedOut(), (Pairs{{"Big", 0x30000}, {"Small", -1}}));

  // A module too large for any free range is refused by the placement tool.
  UseSonaveth(kStandInFolder);
  ResData_AddFile(Path("huge.mco").c_str());
  AddSymbols({"Huge"});
  EXPECT_EQ(Process(), -7);
  EXPECT_EQ(errors_, "mkexe.exe: out of memory placing segment HUGE of " + Path("huge.mco") + "\n");
}

// On a full disk the work file is said not to be written, not "created",
// with the system's reason.
TEST_F(PlacementTest, OutputFilesThatCannotBeWrittenSayWhy) {
  pelmora::test::FullFileSystem full(Path("full"), "kept", "");
  if (full.Path().empty()) GTEST_SKIP() << "cannot mount a full file system here";
  ResData_AddFile(SoundModule().c_str());
  AddSymbols({"A"});
  StderrCapture capture(Path("stderr.txt"));
  EXPECT_EQ(ResData_Process((full.Path() + "/work").c_str()), -6);
  EXPECT_EQ(capture.Finish(), "resource: error R006 -- cannot write output file (" + full.Path() +
                                  "/work.mca): No space left on device\n");
}

TEST_F(PlacementTest, OutputFilesThatCannotBeCreated) {
  ResData_AddFile(SoundModule().c_str());
  AddSymbols({"A"});
  {
    StderrCapture capture(Path("stderr.txt"));
    EXPECT_EQ(ResData_Process(Path("no-such-folder/work").c_str()), -6);
    EXPECT_EQ(capture.Finish(), "resource: error R006 -- cannot create output file (" +
                                    Path("no-such-folder/work.mca") +
                                    "): No such file or directory\n");
  }
  // The resource image cannot replace what the tool wrote: a folder stands there.
  Put("prepared.hex", ":02000004000FEB\n:0400000000000300F9\n");
  UseSonaveth(
      FakeSonaveth("touch \"${1%.mca}.mco\"", WriteAfterOption("-h", Path("prepared.hex"))));
  ResData_AddFile(Path("sounds.mco").c_str());
  AddSymbols({"A"});
  std::filesystem::create_directory(Path("work.bin"));
  EXPECT_EQ(Process(), -6);
  EXPECT_EQ(errors_, "resource: error R006 -- cannot create output file (" + Path("work.bin") +
                         "): Is a directory\n");
  // A folder in place of the HEX file cannot be opened.
  std::filesystem::remove(Path("work.bin"));
  UseSonaveth(FakeSonaveth("touch \"${1%.mca}.mco\"", "mkdir -p \"" + Path("work.hex") + "\""));
  ResData_AddFile(Path("sounds.mco").c_str());
  AddSymbols({"A"});
  EXPECT_EQ(Process(), -7);  // a folder does not count as an existing output
}

}  // namespace
}  // namespace gastrel::test
