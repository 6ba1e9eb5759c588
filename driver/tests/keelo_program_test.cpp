// The Keelo program run as a child process in a private work folder, as the
// development environment runs it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "driver/driver_paths.h"
#include "keelo_run.h"
#include "preprocessor/dependency_list.h"
#include "preprocessor/embrith.h"
#include "scratch_folder.h"
#include "test_support/file_facts.h"
#include "test_support/child_process.h"
#include "test_support/full_file_system.h"
#include "test_support/other_user.h"

namespace {

using namespace keelo_test;

TEST_F(KeeloTest, CommandLineFailuresHaveTheirExitCodes) {
  ASSERT_EQ(mkfifo(Work("fifo.rsp").c_str(), 0600), 0);  // no writer: reading it would wait
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } const cases[] = {
      {{"-v", "@missing.rsp", "src/hello.c"}, 150, "Invalid response file: @missing.rsp\n"},
      {{"@/dev/zero"}, 150, "Invalid response file: @/dev/zero\n"},
      {{"src/hello.c", "@fifo.rsp"}, 150, "Invalid response file: @fifo.rsp\n"},
      {{"-x"}, 64, "Invalid argument: -x\n"},
      {{"src/hello.c", "-o"}, 64, "Invalid argument: -o\n"},
      {{"-Isrc"}, 64, "Invalid argument: -Isrc\n"},
      {{"-o", "-v", "src/hello.c"}, 64, "Invalid argument: -o\n"},
      {{"nomatch*.c"}, 23, "Error enumerating input files\n"},
      {{"nofolder/*.c"}, 23, "Error enumerating input files\n"},
  };
  for (const auto& c : cases) {
    RunResult r = Keelo(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"src/hello.c", "src/sum.h", "sum.c"}));
  EXPECT_TRUE(TmpIsEmpty());
}

// The usage text exactly as users see it is in keelo_usage.txt.
TEST_F(KeeloTest, HelpPrintsTheUsageAndDoesNothing) {
  const std::string usage = ReadFile(PELMORA_SOURCE_DIR "/driver/tests/keelo_usage.txt");
  ASSERT_FALSE(usage.empty());
  for (auto args :
       {std::vector<std::string>{"--help", "src/hello.c"}, std::vector<std::string>{"-?", "-o"},
        std::vector<std::string>{"-v", "--help", "-x"}}) {
    RunResult r = Keelo(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, usage);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(Keelo({"-x", "--help"}).status, 64);
  EXPECT_FALSE(Exists("output.kdbg"));
}

// A build with two sources, the second one in another folder, from a
// response file as the environment writes it; then the simulator runs it.
TEST_F(KeeloTest, BuildWritesTheImageAndItRuns) {
  root_.Write("work/hello.rsp", "-I src\n-o hello.kobj\n\"src/hello.c\"\n\"sum.c\"\n");
  RunResult r = Keelo({"@hello.rsp"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(WorkFiles(),
            (std::vector<std::string>{"hello.bin", "hello.hex", "hello.kobj", "hello.rsp",
                                      "output.kdbg", "src/hello.c", "src/sum.h", "sum.c"}));
  EXPECT_TRUE(TmpIsEmpty());

  RunResult run = RunProgram(PELMORA_TOOLCHAIN_DIR "/Drovin", {"hello.bin"}, work_, tmp_);
  EXPECT_NE(run.out.find("drovin::_Put232\nHdrovin::_Put232\nidrovin::_Send232D16\n10 \n"),
            std::string::npos)
      << run.out;
}

// The example that scripts/run-example.sh builds and runs.
TEST_F(KeeloTest, ExampleProgramBuildsAndRuns) {
  root_.Write("work/hello.c", ReadFile(PELMORA_SOURCE_DIR "/examples/hello/hello.c"));
  RunResult r = Keelo({"-o", "hello.kobj", "hello.c"});
  ASSERT_EQ(r.status, 0) << r.err;
  RunResult run = RunProgram(PELMORA_TOOLCHAIN_DIR "/Drovin", {"hello.bin"}, work_, tmp_);
  EXPECT_EQ(run.status, 0);
  for (const char* shown :
       {"Hello from Pelmora!", "1 drovin::_Send232D16\n4 ", "25 ", "\n:", "55 "})
    EXPECT_NE(run.out.find(shown), std::string::npos) << shown << "\n" << run.out;
}

TEST_F(KeeloTest, OutputDefaultsToTheFirstUserFile) {
  RunResult r = Keelo({"-I=src", "src/*.c", "sum.c"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name : {"src/hello.kobj", "src/hello.bin", "src/hello.hex", "output.kdbg"})
    EXPECT_TRUE(Exists(name)) << name;
  EXPECT_FALSE(Exists("sum.kobj"));

  r = Keelo({"-o", "first.kobj", "-o", "second.kobj", "-I", "src", "src/hello.c", "sum.c"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Exists("second.bin"));
  EXPECT_FALSE(Exists("first.kobj"));
}

TEST_F(KeeloTest, VerboseProgressLines) {
  RunResult r = Keelo({"-v", "-c", "-I", "src", "src/hello.c"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::regex kpp(tmp_ + "/keelo-[A-Za-z0-9]{6}/kpp[A-Za-z0-9]{6}");
  EXPECT_EQ(std::regex_replace(r.out, kpp, "KPP"),
            "-- preprocessing: 'src/hello.c'\n"
            "\n-- preprocessing end (0 errors)!\n\n"
            "-- compiling: 'KPP'...\n"
            "\n-- compilation end (0 errors)!\n\n"
            "\n-- build end (0 errors)!\n\n");

  r = Keelo({"-v", "-I", "src", "src/hello.c", "sum.c", "-o", "v.kobj"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string out = std::regex_replace(r.out, kpp, "KPP");
  EXPECT_EQ(out.rfind("-- preprocessing: '" PELMORA_TOOLCHAIN_DIR "/lib/crt.c'\n", 0), 0u) << out;
  EXPECT_NE(out.find("-- preprocessing: 'sum.c'\n"), std::string::npos);
  EXPECT_NE(out.find("-- linking: 'v.kobj'...\n\n-- linkage end (0 errors)!\n\n\n-- build end (0 "
                     "errors)!\n\n"),
            std::string::npos)
      << out;
}

TEST_F(KeeloTest, SyntaxCheckStopsAtTheFirstFailingFile) {
  root_.Write("work/bad.c", "int main(void)\n{\n    int x = ;\n}\n");
  RunResult r = Keelo({"-c", "-v", "bad.c", "sum.c"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("\"bad.c\":3:", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(": syntax error S"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("'sum.c'"), std::string::npos) << r.out;
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"bad.c", "src/hello.c", "src/sum.h", "sum.c"}));
  EXPECT_TRUE(TmpIsEmpty());

  r = Keelo({"-c", "-I", "src", "src/hello.c"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(Exists("output.kdbg"));
}

// The compiler ends the process on a token it cannot hold; the driver's
// temporary file goes with it.
TEST_F(KeeloTest, CompilerExitLeavesNoTemporaryFile) {
  root_.Write("work/long.c", "int " + std::string(40000, 'x') + ";\n");
  RunResult r = Keelo({"-c", "long.c"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "--- Too long token value\n");
  EXPECT_TRUE(TmpIsEmpty());
}

TEST_F(KeeloTest, PreprocessingErrorsAddUpAndSkipTheLink) {
  root_.Write("work/errs.c", "#error one\n#error two\n");
  RunResult r = Keelo({"-v", "errs.c", "sum.c", "missing.c", "-I", "src"});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find("errs.c:2:2: error: #error two"), std::string::npos) << r.err;
  // A missing source is told by the driver, not by the preprocessor's program.
  EXPECT_NE(r.err.find("Cannot read 'missing.c': No such file or directory\n"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("cc1"), std::string::npos) << r.err;
  EXPECT_NE(
      r.out.find("-- preprocessing: 'sum.c'\n\n-- preprocessing end (0 errors)!\n\n-- compiling: "),
      std::string::npos)
      << r.out;  // still compiled
  EXPECT_EQ(r.out.find("-- linking"), std::string::npos);
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"errs.c", "src/hello.c", "src/sum.h", "sum.c"}));
  EXPECT_TRUE(TmpIsEmpty());

  // -p keeps the text of the files that were preprocessed without errors.
  r = Keelo({"-c", "-p", "errs.c", "sum.c", "-I", "src"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(ReadFile(Work("sum.i")).rfind("#line 0 \"sum.c\"\n", 0), 0u);
  EXPECT_FALSE(Exists("errs.i"));

  std::string many;
  for (int i = 0; i < 300; ++i) many += "#error e\n";
  root_.Write("work/many.c", many);
  EXPECT_EQ(Keelo({"-c", "many.c"}).status, 255);  // the count is capped
}

// -p never writes over an input of the same run: the build is refused before
// anything is written.
TEST_F(KeeloTest, KeptTextNeverReplacesAnInput) {
  root_.Write("work/a.c", "int a;\n");
  root_.Write("work/a.i", "int kept_by_the_user;\n");
  root_.Write("work/b.c", "int b;\n");
  link(Work("a.i").c_str(), Work("b.i").c_str());
  const std::vector<std::string> before = WorkFiles();
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } const cases[] = {
      {{"-p", "a.i", "a.c"}, "'a.i': 'a.i' is an input"},
      {{"-p", "a.c", "a.i"}, "'a.c': 'a.i' is an input"},
      {{"-p", "-c", "./a.c", "a.i"}, "'./a.c': 'a.i' is an input"},
      {{"-p", "a.i"}, "'a.i': 'a.i' is an input"},
      {{"-p", "b.c", "a.i"}, "'b.c': 'a.i' is an input"},  // b.i is a link to a.i
  };
  for (const auto& c : cases) {
    RunResult r = Keelo(c.args);
    EXPECT_EQ(r.status, 1) << c.args[1];
    EXPECT_NE(r.err.find("Cannot keep the preprocessed text of " + c.err), std::string::npos)
        << r.err;
    EXPECT_EQ(ReadFile(Work("a.i")), "int kept_by_the_user;\n");
    EXPECT_EQ(WorkFiles(), before);
    EXPECT_TRUE(TmpIsEmpty());
  }
  EXPECT_EQ(Keelo({"-p", "-c", "a.c"}).status, 0);
  EXPECT_EQ(ReadFile(Work("a.i")).rfind("#line 0 \"a.c\"\n", 0), 0u);
}

// The run-time source's preprocessed text stays out of the toolkit folder,
// which may be read-only; the user's texts are kept.
TEST_F(KeeloTest, KeptTextsStayOutOfTheToolkit) {
  std::string kit = root_ / "kit";
  fs::create_directories(kit);
  fs::copy(PELMORA_TOOLCHAIN_DIR, kit + "/Toolchain", fs::copy_options::recursive);
  fs::copy(PELMORA_BINARY_DIR "/Sonaveth", kit + "/Sonaveth", fs::copy_options::recursive);
  RunResult r = RunProgram(kit + "/Toolchain/Keelo", {"-p", "-I", "src", "src/hello.c", "sum.c"},
                           work_, tmp_);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(fs::directory_iterator(kit + "/Toolchain/lib")->path().filename(), "crt.c");
  EXPECT_EQ(std::distance(fs::directory_iterator(kit + "/Toolchain/lib"), {}), 1);
  EXPECT_TRUE(Exists("src/hello.i"));
  EXPECT_TRUE(Exists("sum.i"));
  EXPECT_TRUE(Exists("src/hello.bin"));
  EXPECT_TRUE(TmpIsEmpty());
}

// Builds at once share the cache folder of preprocessed texts: each one reads
// a whole text or makes its own, and all make the same image.
TEST_F(KeeloTest, BuildsAtOnceShareTheCache) {
  const char program[] =
      "unsigned sum(unsigned n)\n{\n    return n * (n + 1) / 2;\n}\n"
      "int main(void)\n{\n    _Send232D16(sum(4));\n    return 0;\n}\n";
  constexpr int kBuilds = 4;
  for (int i = 0; i < kBuilds; ++i) root_.Write("at" + std::to_string(i) + "/p.c", program);
  std::string image;
  for (int round = 0; round < 3; ++round) {
    fs::remove_all(root_ / "cache");
    std::vector<RunResult> results(kBuilds);
    std::vector<std::thread> builds;
    for (int i = 0; i < kBuilds; ++i)
      builds.emplace_back([&, i] {
        results[i] = RunProgram(PELMORA_TOOLCHAIN_DIR "/Keelo", {"p.c"},
                                root_ / ("at" + std::to_string(i)), tmp_);
      });
    for (auto& b : builds) b.join();
    for (int i = 0; i < kBuilds; ++i) {
      ASSERT_EQ(results[i].status, 0) << results[i].err;
      std::string built = ReadFile(root_ / ("at" + std::to_string(i) + "/p.bin"));
      if (image.empty()) image = built;
      EXPECT_EQ(built, image);
    }
  }
  ASSERT_EQ(Keelo({"-o", "again.kobj", "../at0/p.c"}).status, 0);  // served from the cache
  EXPECT_EQ(ReadFile(Work("again.bin")), image);
  // The texts of the run-time source and of p.c by both names; the records of
  // cc1's place and of the room left.
  std::vector<std::string> kept;
  for (const auto& e : fs::directory_iterator(root_ / "cache/pelmora/preprocessed"))
    kept.push_back(e.path().extension().string());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"", "", ".i", ".i", ".i"}));
  EXPECT_TRUE(TmpIsEmpty());
}

TEST_F(KeeloTest, DependencyListReplacesItsResponseFile) {
  root_.Write("work/hello.deps", "src/hello.c\nsum.c\n");
  RunResult r = Keelo({"-p", "-L", "hello.deps", "-I", "src", "@hello.deps"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(Work("hello.deps")),
            "src/hello.c\n" PELMORA_TOOLCHAIN_DIR "/include/sys/vm_stdinc.h\nsrc/sum.h\nsum.c\n");
  EXPECT_EQ(WorkFiles(),
            (std::vector<std::string>{"hello.deps", "src/hello.c", "src/sum.h", "sum.c"}));
  EXPECT_TRUE(TmpIsEmpty());
}

// The development environment's scan reads its list back: every name comes
// back as itself through the response file, the options and the file
// patterns. Names that would be read as an option, a response file, a pattern
// or several words are written so that they are read literally: two scans
// give the same list, write no other file, and pull in no file that a name
// would match as a pattern.
TEST_F(KeeloTest, DependencyListReadsBackAsTheSameNames) {
  // Headers that a source includes, and names only the list can carry.
  const std::vector<std::string> included = {"-x.h", "@a", "q*.h", "[ab].h", "sp ace.h"};
  const std::vector<std::string> listed = {"q\"x.h", "\"q.h", "q\" -L notes.txt \"r.h", "q\nq.h"};
  std::string source;
  int n = 0;
  for (const std::string& name : included) {
    root_.Write("work/" + name, "int v" + std::to_string(n++) + ";\n");
    source += "#include \"" + name + "\"\n";
  }
  for (const std::string& name : listed)
    root_.Write("work/" + name, "int v" + std::to_string(n++) + ";\n");
  root_.Write("work/a.c", source + "int main(void) { return 0; }\n");
  root_.Write("work/qEVIL.h", "#error pulled in by a pattern\n");
  root_.Write("work/notes.txt", "the user's notes\n");
  std::vector<std::string> names = {"a.c"};
  names.insert(names.end(), listed.begin(), listed.end());
  root_.Write("work/x.deps", embrith::DependencyListText(names));

  std::vector<std::string> expected = {"a.c", PELMORA_TOOLCHAIN_DIR "/include/sys/vm_stdinc.h"};
  expected.insert(expected.end(), included.begin(), included.end());
  expected.insert(expected.end(), listed.begin(), listed.end());
  const std::string list = embrith::DependencyListText(expected);
  EXPECT_EQ(list.substr(list.find("\"-x.h")),
            "\"-x.h\" \n\"@a\" \n\"q*.h\" \n\"[ab].h\" \n\"sp ace.h\"\nq\"x.h\n\"\"q.h\"\n"
            "\"q\\\" -L notes.txt \\\"r.h\" \n\"q\\nq.h\" \n");
  for (int scan = 0; scan < 2; ++scan) {
    SCOPED_TRACE(scan);
    auto before = WorkContents();
    RunResult r = Keelo({"-L", "x.deps", "@x.deps"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(Work("x.deps")), list);
    auto after = WorkContents();
    before.erase("x.deps");
    after.erase("x.deps");
    EXPECT_EQ(after, before);
    EXPECT_TRUE(TmpIsEmpty());
  }
}

// The development environment passes full paths to -c and -L.
TEST_F(KeeloTest, FullPathsAreFiles) {
  RunResult r = Keelo({"-c", "-I", Work("src"), Work("src/hello.c")});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string deps = Work("full.deps");
  root_.Write("work/full.deps", "\"" + Work("sum.c") + "\"\n");
  r = Keelo({"-L", deps, "-I=src", "@" + deps});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(deps),
            Work("sum.c") + "\n" PELMORA_TOOLCHAIN_DIR "/include/sys/vm_stdinc.h\nsrc/sum.h\n");
}

TEST_F(KeeloTest, NoUserFileCompilesTheRuntimeOnly) {
  RunResult r = Keelo({"-v"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("lib/crt.c"), std::string::npos);
  EXPECT_EQ(r.out.find("-- linking"), std::string::npos);
  // Nothing is linked: no debug-line file is written.
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"src/hello.c", "src/sum.h", "sum.c"}));
}

TEST_F(KeeloTest, LinkErrorCountsAsOne) {
  root_.Write("work/undef.c",
              "void missing(void);\nint main(void)\n{\n    missing();\n    return 0;\n}\n");
  RunResult r = Keelo({"undef.c"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("linker error L"), std::string::npos) << r.err;
  EXPECT_FALSE(Exists("undef.bin"));
  EXPECT_TRUE(TmpIsEmpty());
}

// GCC's variables that name other files for the preprocessor to read or
// write do not reach it: no make rule lands on a header, no folder of the
// host's headers is searched.
TEST_F(KeeloTest, PreprocessorIgnoresGccFileVariables) {
  root_.Write("host/only.h", "int from_the_host;\n");
  root_.Write("work/x.c",
              "#include \"src/sum.h\"\n#if __has_include(<only.h>) || __has_include(\"only.h\")\n"
              "#error host header\n#endif\nint main(void)\n{\n    return 0;\n}\n");
  const auto before = WorkContents();
  const char* variables[][2] = {{"DEPENDENCIES_OUTPUT", "src/sum.h"},
                                {"SUNPRO_DEPENDENCIES", "src/sum.h target"},
                                {"CPATH", "../host"},
                                {"C_INCLUDE_PATH", "../host"}};
  for (const auto& [name, value] : variables) setenv(name, value, 1);
  RunResult r = Keelo({"-c", "x.c"});
  RunResult p = Keelo({"-c", "-p", "x.c"});
  for (const auto& [name, value] : variables) unsetenv(name);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(p.status, 0) << p.err;
  auto after = WorkContents();
  after.erase("x.i");
  EXPECT_EQ(after, before);
  EXPECT_TRUE(TmpIsEmpty());
}

const char kSounds[] = "mco 1\nsegment SOUNDS const\npublic snd_beep\ndata 01 02 03 04\nend\n";

const char kPlayer[] =
    "extern far const char snd_beep;\n"
    "int main(void)\n"
    "{\n"
    "    _PlaySnd(1, &snd_beep, 0);\n"
    "    return 0;\n"
    "}\n";

TEST_F(KeeloTest, ResourcesArePlacedAndAddressed) {
  root_.Write("work/res/sounds.mco", kSounds);
  root_.Write("work/player.c", kPlayer);
  RunResult r = Keelo({"-r", "res/sounds.mco", "player.c"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::string image = ReadFile(Work("player.bin"));
  ASSERT_EQ(image.size(), 0x30004u);
  EXPECT_EQ(image.substr(0x30000), "\x01\x02\x03\x04");
  EXPECT_EQ(image.substr(0x2FFF0, 2), "\x01\xFF");  // firmware major 1, runtime version 255
  EXPECT_TRUE(TmpIsEmpty());
  RunResult run = RunProgram(PELMORA_TOOLCHAIN_DIR "/Drovin", {"player.bin"}, work_, tmp_);
  EXPECT_NE(run.out.find("_PlaySnd(index=1, speechTable=030000, scale=0)"), std::string::npos)
      << run.out;

  // Resource files that the program does not use place nothing.
  r = Keelo({"-r", "res/sounds.mco", "-o", "plain.kobj", "sum.c", "src/hello.c", "-I", "src"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_LT(ReadFile(Work("plain.bin")).size(), 0x30000u);
  EXPECT_TRUE(TmpIsEmpty());
}

// A resource step that fails stops the build with its cause, naming the
// user's module and symbol; the link does not run on addresses that were
// never set. A symbol of a resource module declared without 'far' fails the
// link with a hint. No work file is left in any case.
TEST_F(KeeloTest, ResourceFailuresNameTheirCause) {
  root_.Write("work/sounds.mco",
              "mco 1\nsegment SOUNDS const\npublic tone_table\ndata 01 02\npublic voice_table\n"
              "data 03 04\nend\n");
  root_.Write("work/sounds.txt", kSounds);
  // A module that names a 1 MB file 3,000 times: its data are refused at
  // the first line past the flash (here the first, after the address slots),
  // before that file is read.
  root_.Write("work/big.raw", std::string(0x100000, 'b'));
  std::string big = "mco 1\nsegment BIG const\npublic tone_table\npublic voice_table\n";
  for (int i = 0; i < 3000; ++i) big += "file big.raw\n";
  root_.Write("work/big.mco", big + "end\n");
  // A module that fills the data flash up to 16 bytes, so that the next
  // one, of 32, lands above it.
  root_.Write("work/full.raw", std::string(0x4FFF0, 'f'));
  root_.Write("work/full.mco",
              "mco 1\nsegment FULL const\npublic tone_table\nfile full.raw\nend\n");
  root_.Write("work/voice.raw", std::string(0x20, 'v'));
  root_.Write("work/voice.mco",
              "mco 1\nsegment VOICE const\npublic voice_table\nfile voice.raw\nend\n");
  const std::string use =
      "int main(void)\n{\n    _PlaySnd(1, &tone_table, 0);\n"
      "    _PlaySnd(2, &voice_table, 0);\n    return 0;\n}\n";
  struct Case {
    std::string declarations;
    std::vector<std::string> resources;
    std::string err;
  } const cases[] = {
      {"extern far const char tone_tabel;\n#define tone_table tone_tabel\n"
       "extern far const char voice_table;\n",
       {"sounds.mco"},
       "mkexe.exe: unresolved symbol tone_tabel: not defined in sounds.mco\n"},
      {"extern const char tone_table;\nextern far const char voice_table;\n",
       {"sounds.mco"},
       "linker error L001 -- external symbol 'tone_table' not defined\n"
       "hint: 'tone_table' is defined in the resource module 'sounds.mco': declare it 'extern "
       "far'\n"},
      {"extern const char tone_table;\nextern const char voice_table;\n",
       {"sounds.mco"},
       "linker error L001 -- external symbol 'tone_table' not defined\n"
       "hint: 'tone_table' is defined in the resource module 'sounds.mco': declare it 'extern "
       "far'\n"},
      {"extern far const char tone_table;\nextern const char voice_tabel;\n"
       "#define voice_table voice_tabel\n",
       {"sounds.mco"},
       "linker error L001 -- external symbol 'voice_tabel' not defined\n"},
      {"extern far const char tone_table;\nextern far const char voice_table;\n",
       {"sounds.txt"},
       "resource: error R004 -- unsupported input file type (sounds.txt)\n"},
      {"extern far const char tone_table;\nextern far const char voice_table;\n",
       {"big.mco"},
       "mkexe.exe: big.mco:5: data file 'big.raw': more data than the flash holds\n"},
      // The table beyond the data flash: the message names the work module
      // after the image, not by its temporary name.
      {"extern far const char tone_table;\nextern far const char voice_table;\n",
       {"full.mco", "voice.mco"},
       "resource: error R010 -- invalid data in output file (player.mco)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declarations);
    root_.Write("work/player.c", c.declarations + use);
    fs::remove(Work("output.kdbg"));
    const auto before = WorkContents();
    std::vector<std::string> args = {"-v"};
    for (const std::string& resource : c.resources) args.insert(args.end(), {"-r", resource});
    args.push_back("player.c");
    RunResult r = Keelo(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_NE(r.out.find("-- linkage end (1 errors)!"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("-- build end (1 errors)!"), std::string::npos) << r.out;
    auto after = WorkContents();
    after.erase("output.kdbg");
    EXPECT_EQ(after, before);
    EXPECT_TRUE(TmpIsEmpty());
  }
}

// A resource module cut short before its "end" line (a partial copy), or with
// text after it, is refused by the tool, naming the module and the line; and
// without the resource tools the build stops after R001. Nothing is written
// in either case, and no work file is left.
TEST_F(KeeloTest, CutModulesAndMissingToolsStopTheResourceStep) {
  root_.Write("work/player.c", kPlayer);
  root_.Write("work/sounds.mco", kSounds);
  root_.Write("work/cut.mco", "mco 1\nsegment SOUNDS const\npublic snd_beep\ndata 01 02");
  root_.Write("work/after.mco",
              "mco 1\nsegment SOUNDS const\npublic snd_beep\ndata 01 02\nend\n\n; notes\n"
              "data 03 04\n");
  root_.Write("work/player.kobj", "old image");
  struct Case {
    std::string module, sonaveth, err;
  } const cases[] = {
      {"cut.mco", "", "mkexe.exe: cut.mco:5: missing 'end'\n"},
      {"after.mco", "", "mkexe.exe: after.mco:8: text after 'end'\n"},
      {"sounds.mco", root_ / "no-such-folder",
       "resource: error R001 -- cannot find Sonaveth installation\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    const auto before = WorkContents();
    if (!c.sonaveth.empty()) setenv("PELMORA_SONAVETH", c.sonaveth.c_str(), 1);
    RunResult r = Keelo({"-r", c.module, "player.c"});
    unsetenv("PELMORA_SONAVETH");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(WorkContents(), before);
    EXPECT_TRUE(TmpIsEmpty());
  }
}

// A flash image that cannot be written fails the build, though the HEX file
// of the last build is dated a day ahead (a project from a machine whose clock
// runs ahead): no step is judged by a file's date.
TEST_F(KeeloTest, ImageToolFailureFailsTheBuild) {
  root_.Write("work/x.c", "int main(void)\n{\n    return 0;\n}\n");
  root_.Write("work/x.hex", ":00000001FF\n");
  struct timespec ahead[2] = {{time(nullptr) + 86400, 0}, {time(nullptr) + 86400, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Work("x.hex").c_str(), ahead, 0), 0);
  // x.bin may not be written: a read-only file, or for the superuser a folder.
  if (geteuid() == 0) {
    fs::create_directory(Work("x.bin"));
  } else {
    root_.Write("work/x.bin", "old image");
    fs::permissions(Work("x.bin"), fs::perms::owner_read);
  }
  auto before = WorkContents();
  RunResult r = Keelo({"-v", "x.c"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("x.bin"), std::string::npos) << r.err;  // the user's file, named
  EXPECT_EQ(r.err.find(".pel"), std::string::npos) << r.err;   // no temporary one
  EXPECT_EQ(r.out.find("-- build end (0 errors)!"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("-- build end (1 errors)!"), std::string::npos) << r.out;
  auto after = WorkContents();
  after.erase("output.kdbg");
  after.erase("x.kobj");
  EXPECT_EQ(after, before);  // the old x.hex, and x.bin as it was
  EXPECT_TRUE(TmpIsEmpty());
}

}  // namespace

namespace {

// A name the case adds to the work folder before the build: a symbolic link
// to `target` (relative to the link's folder), or a hard link to it.
struct ExtraName {
  std::string name, target;
  bool hard = false;
};

// No output of a build lands on a file it reads or writes otherwise, by any
// name or link, and a refused or failed build writes nothing: the build is
// refused with one message (or fails with the tools' own), and every file is
// left as it was, bytes and links.
TEST_F(KeeloTest, OutputNeverLandsOnAnotherFileOfTheBuild) {
  root_.Write("work/res.mco", "mco 1\nsegment S const\npublic s\ndata 01\nend\n");
  // Resource modules whose "file" lines name the user's data, from the
  // module's folder.
  root_.Write("work/src/hello.bin", std::string(64, '\x5A'));
  root_.Write("work/data.mco", "mco 1\nsegment S const\npublic s\nfile src/hello.bin\nend\n");
  root_.Write("work/res/voice.mco",
              "mco 1\nsegment V const\npublic v\ndata 01\nfile ../voice.hex\nend\n");
  // Outputs of an earlier build, which a refused or failed one keeps.
  const std::vector<std::pair<std::string, std::string>> earlier = {
      {"output.kdbg", "old debug lines\n"}, {"x.kobj", "old image"}, {"x.bin", "old flash"},
      {"x.hex", "old hex"}, {"good.deps", "sum.c\n"}};
  struct Case {
    std::vector<ExtraName> extra;
    std::vector<std::string> args;
    std::string err;
    std::vector<std::pair<std::string, std::string>> files = {};  // written for the case
    int status = 1;
    bool errIsPart = false;  // `err` is a part of standard error (beside the tools' own)
  } const cases[] = {
      {{},
       {"-o", "sum.c", "src/hello.c", "sum.c"},
       "Cannot write the object file 'sum.c': 'sum.c' is an input of this build\n"},
      {{},
       {"-o", "../work/sum.c", "src/hello.c", "sum.c"},
       "Cannot write the object file '../work/sum.c': 'sum.c' is an input of this build\n"},
      {{{"out.kobj", "sum.c"}},
       {"-o", "out.kobj", "src/hello.c", "sum.c"},
       "Cannot write the object file 'out.kobj': 'sum.c' is an input of this build\n"},
      {{{"out.kobj", "sum.c", true}},
       {"-o", "out.kobj", "src/hello.c", "sum.c"},
       "Cannot write the object file 'out.kobj': 'sum.c' is an input of this build\n"},
      {{{"src/hello.kobj", "../sum.c"}},
       {"src/hello.c", "sum.c"},
       "Cannot write the object file 'src/hello.kobj': 'sum.c' is an input of this build\n"},
      {{},
       {"-o", "x.bin", "src/hello.c", "sum.c"},
       "Cannot write the object file 'x.bin': 'x.bin' is the flash image of this build\n"},
      {{},
       {"-o", "output.kdbg", "src/hello.c", "sum.c"},
       "Cannot write the debug-line file 'output.kdbg': 'output.kdbg' is the object file of "
       "this build\n"},
      {{},
       {"-r", "res.mco", "-o", "res.mco", "src/hello.c", "sum.c"},
       "Cannot write the object file 'res.mco': 'res.mco' is a resource file of this build\n"},
      {{},
       {"-r", "data.mco", "src/hello.c", "sum.c"},
       "Cannot write the flash image 'src/hello.bin': 'src/hello.bin' is a resource file of this "
       "build\n"},
      {{},
       {"-o", "voice.kobj", "-r", "res/voice.mco", "src/hello.c", "sum.c"},
       "Cannot write the HEX file 'voice.hex': 'res/../voice.hex' is a resource file of this "
       "build\n"},
      {{{"x.bin", "src/hello.bin"}},
       {"-o", "x.kobj", "-r", "res.mco", "-r", "data.mco", "src/hello.c", "sum.c"},
       "Cannot write the flash image 'x.bin': 'src/hello.bin' is a resource file of this "
       "build\n"},
      {{{"output.kdbg", "sum.c"}},
       {"src/hello.c", "sum.c"},
       "Cannot write the debug-line file 'output.kdbg': 'sum.c' is an input of this build\n"},
      {{},
       {"-L", "sum.c", "sum.c"},
       "Cannot write the dependency list 'sum.c': 'sum.c' is an input of this build\n"},
      {{},
       {"-L", "src/sum.h", "src/hello.c", "sum.c"},
       "Cannot write the dependency list 'src/sum.h': 'src/sum.h' is a file read by the "
       "preprocessing of this build\n"},
      {{},
       {"-o", "src/sum.h", "src/hello.c", "sum.c"},
       "Cannot write the object file 'src/sum.h': 'src/sum.h' is a file read by the "
       "preprocessing of this build\n"},
      {{{"src/hello.i", "sum.h"}},
       {"-p", "-c", "src/hello.c"},
       "Cannot keep the preprocessed text of 'src/hello.c': 'src/sum.h' is a file read by the "
       "preprocessing of this build\n"},
      {{{"src/hello.i", "sum.h"}},
       {"-p", "src/hello.c", "sum.c"},
       "Cannot keep the preprocessed text of 'src/hello.c': 'src/sum.h' is a file read by the "
       "preprocessing of this build\n"},
      {{{"sum.i", "src/sum.h", true}},
       {"-p", "-c", "sum.c"},
       "Cannot keep the preprocessed text of 'sum.c': 'src/sum.h' is a file read by the "
       "preprocessing of this build\n"},
      // -p writes no text before every file the preprocessing reads is known.
      {{},
       {"-p", "-o", "prog.kobj", "a.c", "b.c"},
       "Cannot keep the preprocessed text of 'a.c': 'a.i' is a file read by the preprocessing "
       "of this build\n",
       {{"a.c", "int a;\n"}, {"b.c", "#include \"a.i\"\n"}, {"a.i", "int kept_by_the_user;\n"}}},
      // A failed preprocessing deletes or empties nothing it read, and no
      // good earlier kept text or list.
      {{},
       {"-p", "x.c"},
       "missing.h",
       {{"x.c", "#include \"x.i\"\n#include \"missing.h\"\n"}, {"x.i", "int user;\n"}},
       1,
       true},
      {{},
       {"-p", "-c", "y.c"},
       "error",
       {{"y.c", "#if\n#endif\n"}, {"y.i", "int good_earlier_text;\n"}},
       1,
       true},
      {{},
       {"-L", "q.h", "y.c"},
       "#if with no expression",
       {{"y.c", "#include \"q.h\"\n#if\n#endif\n"}, {"q.h", "int q;\n"}},
       1,
       true},
      {{}, {"-L", "good.deps", "y.c"}, "error", {{"y.c", "#if\n#endif\n"}}, 1, true},
      // The debug-line file is written by a link that succeeded, never before.
      {{},
       {"-o", "n.h", "m.c"},
       "Cannot write the object file 'n.h': 'n.h' is a file read by the preprocessing of this "
       "build\n",
       {{"m.c", "#include \"n.h\"\nint main(void) { return n; }\n"}, {"n.h", "int n;\n"}}},
      {{}, {"-o", "x.kobj", "x.c"}, "\"x.c\":1", {{"x.c", "int main( {\n"}}, 1, true},
      {{{"output.kdbg", "src/sum.h"}},
       {"src/hello.c", "sum.c"},
       "Cannot write the debug-line file 'output.kdbg': 'src/sum.h' is a file read by the "
       "preprocessing of this build\n"},
      // A response file is an input.
      {{},
       {"@build.rsp"},
       "Cannot write the object file 'build.rsp': 'build.rsp' is a response file of this "
       "build\n",
       {{"build.rsp", "-o build.rsp src/hello.c sum.c\n"}}},
      // Outputs of one role meet too.
      {{},
       {"-p", "-o", "prog.kobj", "a.c", "a.C"},
       "Cannot keep the preprocessed text of 'a.c': 'a.i' is the preprocessed text of 'a.C' of "
       "this build\n",
       {{"a.c", "int a;\n"}, {"a.C", "int b;\n"}}},
      {{{"a.i", "b.i"}},
       {"-p", "-c", "a.c", "b.c"},
       "Cannot keep the preprocessed text of 'a.c': 'b.i' is the preprocessed text of 'b.c' of "
       "this build\n",
       {{"a.c", "int a;\n"}, {"b.c", "int b;\n"}}},
      // ".." after a link is where the link leads, as the system resolves it.
      {{{"l", "deep/sub"}},
       {"-p", "-o", "l/../x.i", "l/../x.c"},
       "Cannot keep the preprocessed text of 'l/../x.c': 'l/../x.i' is the object file of this "
       "build\n",
       {{"deep/sub/.keep", ""}, {"deep/x.c", "int main(void) { return 0; }\n"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    for (const auto& [name, bytes] : earlier) root_.Write("work/" + name, bytes);
    for (const auto& [name, bytes] : c.files) root_.Write("work/" + name, bytes);
    for (const ExtraName& e : c.extra) {
      fs::remove(Work(e.name));
      if (e.hard)
        fs::create_hard_link(Work(e.target), Work(e.name));
      else
        fs::create_symlink(e.target, Work(e.name));
    }
    const auto before = WorkContents();
    std::vector<std::string> args = {"-I", "src"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = Keelo(args);
    EXPECT_EQ(r.status, c.status);
    if (c.errIsPart)
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    else
      EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(WorkContents(), before);
    EXPECT_TRUE(TmpIsEmpty());
    for (const ExtraName& e : c.extra) fs::remove(Work(e.name));
    for (const auto& [name, bytes] : c.files) fs::remove(Work(name));
  }
  // The same names with nothing in the way build.
  fs::create_symlink("elsewhere.kobj", Work("out.kobj"));
  RunResult r = Keelo({"-p", "-I", "src", "-o", "out.kobj", "src/hello.c", "sum.c"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(Work("out.kobj")));  // followed to the file it names
  EXPECT_FALSE(ReadFile(Work("elsewhere.kobj")).empty());
  EXPECT_TRUE(Exists("out.bin"));
  EXPECT_EQ(ReadFile(Work("src/hello.i")).rfind("#line 0 \"src/hello.c\"\n", 0), 0u);
  EXPECT_TRUE(TmpIsEmpty());
}

// ".." after a link means the folder above where the link leads, for the
// kept text as for the check: the text lands beside the source the system
// reads, and the user's file of the same name here stays.
TEST_F(KeeloTest, DotDotAfterALinkIsWhereTheLinkLeads) {
  root_.Write("work/deep/sub/.keep", "");
  root_.Write("work/deep/x.c", "int x;\n");
  root_.Write("work/x.i", "the user's own text\n");
  fs::create_symlink("deep/sub", Work("l"));
  RunResult r = Keelo({"-p", "-c", "l/../x.c"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(Work("x.i")), "the user's own text\n");
  EXPECT_EQ(ReadFile(Work("deep/x.i")).rfind("#line 0 \"l/../x.c\"\n", 0), 0u);
  EXPECT_TRUE(fs::is_symlink(Work("l")));
  EXPECT_TRUE(TmpIsEmpty());
}

// In a sticky folder that everyone may write, another user's links are not
// followed: the victim's build there is refused before it writes anything,
// and the victim's files stay. Links of the user's own are followed.
TEST_F(KeeloTest, AnotherUsersLinksInASharedFolderAreRefused) {
  if (!pelmora::test::CanActAsOtherUser()) GTEST_SKIP() << "needs a second user (run as root)";
  const std::string shared = root_ / "shared";
  fs::create_directories(shared);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  root_.Write("shared/test.c", "int main(void) { return 0; }\n");
  const std::vector<std::string> planted = {"test.bin", "test.hex", "test.kobj", "output.kdbg"};
  for (const std::string& name : planted) root_.Write("victim/" + name, "the victim's " + name);
  ASSERT_TRUE(pelmora::test::AsOtherUser(shared, [&] {
    for (const std::string& name : planted)
      if (symlink(("../victim/" + name).c_str(), name.c_str()) != 0) return false;
    return true;
  }));
  const std::string where = fs::canonical(shared).string();
  RunResult r = RunProgram(PELMORA_TOOLCHAIN_DIR "/Keelo", {"test.c"}, shared, tmp_);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Cannot write the debug-line file 'output.kdbg': '" + where +
                       "/output.kdbg' is a link of another user in the shared folder '" + where +
                       "'\n");
  for (const std::string& name : planted) {
    EXPECT_EQ(ReadFile(root_ / ("victim/" + name)), "the victim's " + name);
    EXPECT_TRUE(fs::is_symlink(shared + "/" + name)) << name;
  }
  EXPECT_EQ(pelmora::test::FolderEntries(root_ / "victim").size(), planted.size());
  EXPECT_TRUE(TmpIsEmpty());

  // The user's own links there are followed as before.
  for (const std::string& name : planted) {
    fs::remove(shared + "/" + name);
    fs::create_symlink("../victim/" + name, shared + "/" + name);
  }
  r = RunProgram(PELMORA_TOOLCHAIN_DIR "/Keelo", {"test.c"}, shared, tmp_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(ReadFile(root_ / "victim/test.kobj"), "the victim's test.kobj");
  EXPECT_TRUE(fs::is_symlink(shared + "/test.kobj"));
}

// SIGINT and SIGTERM while a source is preprocessed: the build ends by the
// signal, every file stays as it was and nothing is left in TMPDIR.
TEST_F(KeeloTest, InterruptedBuildLeavesEveryFileAsItWas) {
  // Macros that double at each level make the preprocessing take a while.
  std::string slow = "#define A0 x\n";
  for (int i = 1; i <= 17; ++i)
    slow += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " A" +
            std::to_string(i - 1) + "\n";
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    root_.Write("work/slow.c", slow + "/* " + std::to_string(signal) + " */\nA17\n");
    root_.Write("work/slow.i", "the user's text\n");
    root_.Write("work/slow.kobj", "old image");
    root_.Write("work/output.kdbg", "old lines");
    const auto before = WorkContents();
    bool sent = false;
    RunResult r = RunProgram(
        PELMORA_TOOLCHAIN_DIR "/Keelo", {"-p", "-I", "src", "slow.c"}, work_, tmp_, 120000,
        [&](pid_t pid) {
          // Preprocessing has begun once the preprocessor's work folder is there.
          for (int i = 0; i < 20000 && !sent; ++i) {
            for (const std::string& name : NamesBelow(tmp_))
              if (!sent &&
                  fs::path(name).filename().string().rfind(kPreprocessorWorkPrefix, 0) == 0)
                sent = kill(pid, signal) == 0;
            if (!sent) usleep(1000);
          }
        });
    EXPECT_TRUE(sent);
    EXPECT_EQ(r.status, -1);  // ended by the signal
    EXPECT_EQ(WorkContents(), before);
    EXPECT_TRUE(TmpIsEmpty());
  }
}

// Files read under names of any bytes are known by those names: a kept text
// or the -L list never lands on one of them (a header named with a vertical
// tab, or found in a folder whose name holds a blank after a double quote, a
// form feed, a carriage return, a line feed, or starts with a double quote).
TEST_F(KeeloTest, FilesReadUnderOddNamesAreSpared) {
  root_.Write("work/b.c", "#include \"q\vq.h\"\nint b;\n");
  root_.Write("work/b.i", "kept by the user\n");
  fs::create_symlink("b.i", Work("q\vq.h"));
  RunResult r = Keelo({"-p", "-c", "b.c"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("Cannot keep the preprocessed text of 'b.c': 'q\vq.h' is a file read", 0),
            0u)
      << r.err;
  EXPECT_EQ(ReadFile(Work("b.i")), "kept by the user\n");
  EXPECT_TRUE(fs::is_symlink(Work("q\vq.h")));
  fs::remove(Work("q\vq.h"));

  root_.Write("work/c.c", "#include <h.h>\nint c;\n");
  for (const std::string folder : {"q\" q", "q\vq", "q\fq", "q\rq", "q\nq", "\"q", "q\"\tq"}) {
    SCOPED_TRACE(folder);
    root_.Write("work/c.i", "kept by the user\n");
    fs::create_directories(Work(folder));
    fs::create_symlink("../c.i", Work(folder + "/h.h"));
    r = Keelo({"-p", "-c", "-I", folder, "c.c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("Cannot keep the preprocessed text of 'c.c': '", 0), 0u) << r.err;
    EXPECT_EQ(ReadFile(Work("c.i")), "kept by the user\n");

    fs::remove(Work(folder + "/h.h"));
    root_.Write("work/" + folder + "/h.h", "int h;\n");
    r = Keelo({"-L", folder + "/h.h", "-I", folder, "c.c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Cannot write the dependency list '" + folder + "/h.h': '" + folder +
                         "/h.h' is a file read by the preprocessing of this build\n");
    EXPECT_EQ(ReadFile(Work(folder + "/h.h")), "int h;\n");

    r = Keelo({"-L", "c.deps", "-I", folder, "c.c"});  // the same list, kept apart, is whole
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(ReadFile(Work("c.deps")).find("h.h"), std::string::npos);
    EXPECT_TRUE(TmpIsEmpty());
  }
}

// An input that is not a regular file could be read without end: the build is
// refused before anything reads it or is written.
TEST_F(KeeloTest, InputsMustBeRegularFiles) {
  ASSERT_EQ(mkfifo(Work("pipe.c").c_str(), 0600), 0);
  fs::create_directories(Work("folder.c"));
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } const cases[] = {
      {{"-o", "z.kobj", "/dev/zero"}, "Cannot read '/dev/zero': it is not a regular file\n"},
      {{"-c", "sum.c", "pipe.c"}, "Cannot read 'pipe.c': it is not a regular file\n"},
      {{"-p", "folder.c"}, "Cannot read 'folder.c': it is not a regular file\n"},
      {{"-r", "/dev/zero", "sum.c"}, "Cannot read '/dev/zero': it is not a regular file\n"},
  };
  const auto before = WorkContents();
  for (const auto& c : cases) {
    RunResult r = Keelo(c.args, 60000);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(WorkContents(), before);
    EXPECT_TRUE(TmpIsEmpty());
  }
}

// On a full disk the build fails, names the file it could not write and
// builds no flash image; an old object file stays as it was. Shown on a full
// file system where the test may mount one, and on /dev/full through links.
TEST_F(KeeloTest, FullDiskFailsTheBuild) {
  pelmora::test::FullFileSystem full(root_ / "full", "x.kobj", "the old image");
  const bool hasFullDevice = fs::is_character_file("/dev/full");
  if (full.Path().empty() && !hasFullDevice) GTEST_SKIP() << "no full disk to show";
  struct Case {
    std::string folder;  // where the build runs
    std::string object;  // the -o path
    std::string err;     // the message that ends standard error
  };
  std::vector<Case> cases;
  if (!full.Path().empty()) {
    cases.push_back(
        {full.Path(), Work("k.kobj"), "cannot write file: output.kdbg: No space left on device\n"});
    cases.push_back({work_, full.Path() + "/x.kobj",
                     "cannot write file: " + full.Path() + "/x.kobj: No space left on device\n"});
  }
  if (hasFullDevice) {
    fs::create_directories(root_ / "dev");
    fs::create_symlink("/dev/full", root_ / "dev/output.kdbg");
    cases.push_back({root_ / "dev", Work("k.kobj"),
                     "cannot write file: output.kdbg: No space left on device\n"});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder + " " + c.object);
    RunResult r = RunProgram(
        PELMORA_TOOLCHAIN_DIR "/Keelo",
        {"-I", Work("src"), "-o", c.object, Work("src/hello.c"), Work("sum.c")}, c.folder, tmp_);
    EXPECT_EQ(r.status, 1);
    ASSERT_GE(r.err.size(), c.err.size());
    EXPECT_EQ(r.err.substr(r.err.size() - c.err.size()), c.err) << r.err;
    EXPECT_FALSE(fs::exists(driver::ChangeExtension(c.object, ".bin")));
    EXPECT_TRUE(TmpIsEmpty());
  }
  if (!full.Path().empty()) { EXPECT_EQ(ReadFile(full.Path() + "/x.kobj"), "the old image"); }
}

// A disk with room for the object file but not for the flash image: the image
// tool fails, its messages name the user's files (never the temporary ones
// the build writes first), and nothing of the build is put in place.
TEST_F(KeeloTest, ImageFailureNamesTheUsersFiles) {
  pelmora::test::FullFileSystem small(root_ / "small", "x.kobj", "the old image", false);
  if (small.Path().empty()) GTEST_SKIP() << "cannot mount a small file system here";
  root_.Write("work/output.kdbg", "old lines");
  RunResult r = Keelo({"-I", "src", "-o", small.Path() + "/x.kobj", "src/hello.c", "sum.c"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("'" + small.Path() + "/x.bin'"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(small.Path() + "/x.hex"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(".pel"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(small.Path() + "/x.kobj"), "the old image");
  EXPECT_EQ(pelmora::test::FolderEntries(small.Path()), std::vector<std::string>{"x.kobj"});
  EXPECT_EQ(ReadFile(Work("output.kdbg")), "old lines");
  EXPECT_TRUE(TmpIsEmpty());
}

}  // namespace
