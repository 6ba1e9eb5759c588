// The exported functions on real sources, with GCC's cpp as the child process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "platform/temp_folder.h"
#include "preprocessor/embrith.h"
#include "test_support/current_folder.h"
#include "test_support/file_facts.h"
#include "test_support/scratch_folder.h"
#include "test_support/stderr_capture.h"
#include "test_support/child_process.h"
#include "test_support/other_user.h"
#include "preprocessor/preprocessor_program.h"
#include "preprocessor/text_cache.h"

namespace {

std::string ReadFile(const std::string& path) { return pelmora::test::ReadWholeFile(path); }

class PreprocessFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.Path().empty());
    dir_ = scratch_.Path();
    here_ = std::make_unique<pelmora::test::CurrentFolder>(dir_);
    setenv("XDG_CACHE_HOME", (dir_ + "/cache").c_str(), 1);
    Preprocess_Init();
  }
  void TearDown() override {
    Preprocess_Exit();
    unsetenv("XDG_CACHE_HOME");
    here_.reset();
  }
  void Write(const std::string& name, const std::string& text) { scratch_.Write(name, text); }
  // Preprocess_File with standard error captured.
  int Run(const char* input, const char* output, std::string& diagnostics) {
    pelmora::test::StderrCapture capture(scratch_.File("stderr.txt"));
    int errors = Preprocess_File(input, output);
    diagnostics = capture.Finish();
    return errors;
  }
  pelmora::test::ScratchFolder scratch_;
  std::unique_ptr<pelmora::test::CurrentFolder> here_;
  std::string dir_;
};

// Where each line of the converted text comes from, by the #line markers:
// "file:line" of every line that holds the given word.
std::string PlaceOf(const std::string& text, const std::string& word) {
  std::istringstream in(text);
  std::string line, file = "?", places;
  int number = 1;
  while (std::getline(in, line)) {
    if (line.rfind("#line ", 0) == 0) {
      std::istringstream marker(line.substr(6));
      marker >> number >> file;
      continue;
    }
    if (line.find(word) != std::string::npos) places += file + ":" + std::to_string(number) + " ";
    ++number;
  }
  return places;
}

TEST_F(PreprocessFileTest, OptionsAndLineNumbers) {
  Write("kit/include/sys/stdinc.h", "int forced_decl;\n");
  Write("kit/include/sys/lib.h", "int lib_decl;\n");
  Write("inc/util.h", "#pragma once\nint util_decl = VALUE;\n");
  Write("main.c",
        "#include \"util.h\"\n"
        "#include <sys/lib.h>\n"
        "#pragma anything\n"
        "/* a comment\n   over two lines */\n"
        "#ifdef GONE\nint gone;\n#endif\n"
        "int target = VALUE;\n");
  Preprocess_Option(kPreprocessSystemInclude, (dir_ + "/kit/include").c_str());
  Preprocess_Option(kPreprocessForcedHeader, (dir_ + "/kit/include/sys/stdinc.h").c_str());
  Preprocess_Option(kPreprocessInclude, "inc");
  Preprocess_Option(kPreprocessDefine, "VALUE=42");
  Preprocess_Option(kPreprocessDefine, "GONE");
  Preprocess_Option(kPreprocessUndefine, "GONE");
  EXPECT_EQ(Preprocess_Option(3, "x"), -1);
  std::string diagnostics;
  ASSERT_EQ(Run("main.c", "main.i", diagnostics), 0) << diagnostics;
  EXPECT_EQ(diagnostics, "");
  std::string text = ReadFile("main.i");
  EXPECT_EQ(text.find("# "), std::string::npos) << text;  // no cpp markers left
  EXPECT_EQ(text.find("pragma"), std::string::npos) << text;
  EXPECT_EQ(PlaceOf(text, "target"), "\"main.c\":9 ");
  EXPECT_NE(text.find("int target = 42;"), std::string::npos);
  EXPECT_EQ(PlaceOf(text, "util_decl"), "\"inc/util.h\":2 ");
  EXPECT_EQ(PlaceOf(text, "forced_decl"), "\"" + dir_ + "/kit/include/sys/stdinc.h\":1 ");
  EXPECT_EQ(PlaceOf(text, "lib_decl"), "\"" + dir_ + "/kit/include/sys/lib.h\":1 ");
  EXPECT_EQ(PlaceOf(text, "gone"), "");
}

TEST_F(PreprocessFileTest, ByteOrderMarkIsKept) {
  Write("utf8.c",
        "\xEF\xBB\xBF"
        "char s[] = \"h\xC3\xA9\";\n");
  Write("latin1.c", "char s[] = \"h\xE9\";\n");
  std::string diagnostics;
  ASSERT_EQ(Run("utf8.c", "utf8.i", diagnostics), 0) << diagnostics;
  ASSERT_EQ(Run("latin1.c", "latin1.i", diagnostics), 0) << diagnostics;
  EXPECT_EQ(ReadFile("utf8.i").rfind("\xEF\xBB\xBF#line 0 \"utf8.c\"\n", 0), 0u);
  EXPECT_NE(ReadFile("utf8.i").find("\"h\xC3\xA9\""), std::string::npos);
  EXPECT_EQ(ReadFile("latin1.i").rfind("#line 0 \"latin1.c\"\n", 0), 0u);
  EXPECT_NE(ReadFile("latin1.i").find("\"h\xE9\""), std::string::npos);
}

TEST_F(PreprocessFileTest, ErrorsAreCountedAndShown) {
  Write("two.c", "#error first\n#warning only a warning\nint x;\n#error second\n");
  Write("missing_header.c", "#include \"nowhere.h\"\n");
  Write("-dash.c", "int ok;\n");
  // Warnings that quote an error's words, in their text or the file's name,
  // are warnings: only a failed run has errors, each counted once.
  Write("quoting.c", "#warning \"retry: error: handling is not finished\"\nint q;\n");
  Write("v: error: old.c", "#define A 1\n#define A 2\nint v;\n");
  Write("failing.c", "#warning \"x: error: y\"\n#error only one\n");
  Write("x: error: y.h", "#include \"z: error: z.h\"\n");
  Write("z: error: z.h", "#error in a header\n");
  Write("includes.c", "#include \"x: error: y.h\"\n");
  Write("w: warning: a.c", "#error e1\n#error e2\n");
  struct Case {
    const char* input;
    int errors;
    const char* shown;
  } const cases[] = {
      {"two.c", 2, "two.c:4:2: error: #error second"},
      {"missing_header.c", 1, "nowhere.h: No such file or directory"},
      {"absent.c", 1, "absent.c: No such file or directory"},
      {"-dash.c", 0, ""},
      {"quoting.c", 0, "quoting.c:1:2: warning: #warning \"retry: error: handling"},
      {"v: error: old.c", 0, "v: error: old.c:2: warning: \"A\" redefined"},
      {"failing.c", 1, "failing.c:2:2: error: #error only one"},
      {"includes.c", 1, "from x: error: y.h:1,\n                 from includes.c:1:\n"},
      {"w: warning: a.c", 2, "w: warning: a.c:2:2: error: #error e2"},
  };
  for (const auto& c : cases) {
    std::string diagnostics;
    Write("out.i", std::string(4096, '@'));  // an older, longer text
    EXPECT_EQ(Run(c.input, "out.i", diagnostics), c.errors) << c.input;
    EXPECT_NE(diagnostics.find(c.shown), std::string::npos) << diagnostics;
    // The program that preprocessed is trusted still, each message shown once.
    EXPECT_EQ(diagnostics.find("did not preprocess"), std::string::npos) << diagnostics;
    // The text replaces the old one whole; after a failure there is none.
    EXPECT_EQ(std::filesystem::exists("out.i"), c.errors == 0) << c.input;
    if (c.errors == 0) { EXPECT_EQ(ReadFile("out.i").find('@'), std::string::npos); }
    // cpp's own output folder is gone, whatever the outcome.
    for (const auto& entry : std::filesystem::directory_iterator(pelmora::TempFolder()))
      EXPECT_NE(entry.path().filename().string().rfind(kPreprocessorWorkPrefix, 0), 0u)
          << entry.path();
  }
  EXPECT_EQ(Preprocess_File(nullptr, "out.i"), 1);
}

// An input whose name cpp would take for a file of its options is read as
// the source it is.
TEST_F(PreprocessFileTest, InputNamedLikeAFileOfOptionsIsTheSource) {
  Write("@at.c", "int ok;\n");
  Write("at.c", "#error read as cpp's options\n");
  std::string diagnostics;
  ASSERT_EQ(Run("@at.c", "out.i", diagnostics), 0) << diagnostics;
  EXPECT_NE(ReadFile("out.i").find("int ok;"), std::string::npos);
}

// Option words that begin with '@' are never read by cpp as files of options:
// an include folder, a forced header and a macro named so stay what they are.
TEST_F(PreprocessFileTest, OptionWordsNamedLikeFilesOfOptionsStayThemselves) {
  Write("evil.h", "#error read as cpp's options\n");
  for (const char* options : {"inc", "head.h", "name"}) Write(options, "-include evil.h\n");
  Write("@inc/a.h", "int a;\n");
  Write("@head.h", "int forced;\n");
  Write("one.c", "#include \"a.h\"\nint one = X;\n");
  Preprocess_Option(kPreprocessInclude, "@inc");
  Preprocess_Option(kPreprocessForcedHeader, "@head.h");
  Preprocess_Option(kPreprocessDefine, "X=1");
  std::string diagnostics;
  ASSERT_EQ(Run("one.c", "out.i", diagnostics), 0) << diagnostics;
  const std::string text = ReadFile("out.i");
  for (const char* line : {"int a;", "int forced;", "int one = 1;"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  Preprocess_Option(kPreprocessUndefine, "@name");  // no macro name: an error of its own
  EXPECT_EQ(Run("one.c", "out.i", diagnostics), 1);
  EXPECT_EQ(diagnostics.find("options"), std::string::npos) << diagnostics;
}

// A cpp that cannot be started counts as an error and says why.
TEST_F(PreprocessFileTest, PreprocessorThatCannotStartIsReported) {
  Write("one.c", "int one;\n");
  Write("bin/cpp", "#!/bin/sh\nexit 0\n");  // there, but not executable
  const std::string oldPath = std::getenv("PATH");
  const struct {
    const char* path;
    int error;
  } cases[] = {{"/nonexistent-folder", ENOENT}, {"bin", EACCES}};
  for (const auto& c : cases) {
    setenv("PATH", (dir_ + "/" + c.path).c_str(), 1);
    Preprocess_Init();
    std::string diagnostics;
    EXPECT_EQ(Run("one.c", "out.i", diagnostics), 1) << c.path;
    EXPECT_EQ(diagnostics, "preprocessor: cannot run cpp: cannot start the program: " +
                               std::string(std::strerror(c.error)) + "\n");
  }
  setenv("PATH", oldPath.c_str(), 1);
}

TEST_F(PreprocessFileTest, DependencyListNamesEveryFileOnce) {
  Write("inc/a.h", "int a;\n");
  Write("sp ace/b.h", "int b;\n");
  Write("one.c", "#include \"inc/a.h\"\n#include \"sp ace/b.h\"\n");
  Write("two.c", "#include \"inc/a.h\"\n");
  Preprocess_Option(kPreprocessDependencyList, "deps.txt");
  std::string diagnostics;
  ASSERT_EQ(Run("one.c", "1.i", diagnostics), 0);
  ASSERT_EQ(Run("two.c", "2.i", diagnostics), 0);
  EXPECT_EQ(ReadFile("deps.txt"), "one.c\ninc/a.h\n\"sp ace/b.h\"\ntwo.c\n");

  // A new Init forgets the list and its files.
  Preprocess_Init();
  ASSERT_EQ(Run("two.c", "2.i", diagnostics), 0);
  EXPECT_EQ(ReadFile("deps.txt"), "one.c\ninc/a.h\n\"sp ace/b.h\"\ntwo.c\n");
}

// The cache of preprocessed texts, seen through a preprocessor of the test's
// own: a cpp in PATH that names a cc1 which counts its runs and then runs the
// real cc1.
class TextCacheTest : public PreprocessFileTest {
 protected:
  void SetUp() override {
    PreprocessFileTest::SetUp();
    std::FILE* pipe = popen("cpp -print-prog-name=cc1", "r");
    ASSERT_NE(pipe, nullptr);
    char line[4096] = {};
    ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
    pclose(pipe);
    realCc1_ = std::string(line, std::strcspn(line, "\n"));
    oldPath_ = std::getenv("PATH");
    WriteScript("bin/cpp", "if [ \"$1\" = -print-prog-name=cc1 ]; then echo " + dir_ +
                               "/bin/cc1; exit 0; fi\nPATH='" + oldPath_ + "' exec cpp \"$@\"\n");
    WriteFakeCc1("");
    setenv("PATH", (dir_ + "/bin:" + oldPath_).c_str(), 1);
    Write("kit/stdinc.h", "typedef int word;\n");
    Write("main.c", "word value = VALUE;\nint pp = FROM_CC1;\n");
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    PreprocessFileTest::TearDown();
  }
  void WriteScript(const std::string& name, const std::string& body) {
    Write(name, "#!/bin/sh\n" + body);
    chmod((dir_ + "/" + name).c_str(), 0755);
  }
  // A cc1 that counts its runs in runs.txt, and the runs on copies with the
  // poisoning forced header (poison.h) in probes.txt as well, and passes
  // extra arguments to the real one. With the file change-input present, it
  // first changes the user's main.c; with the file race present, main.c
  // holds race.c's bytes only while it runs (as a checkout there and back
  // would do).
  void WriteFakeCc1(const std::string& extra) {
    const std::string real = realCc1_ + " " + extra + " \"$@\"";
    const std::string main = dir_ + "/main.c";
    WriteScript("bin/cc1",
                "echo run >> " + dir_ + "/runs.txt\ncase \" $* \" in *'/poison.h '*) echo run >> " +
                    dir_ + "/probes.txt;; esac\nif [ -f " + dir_ + "/change-input ]; then rm " +
                    dir_ + "/change-input; echo 'int changed;' >> " + main + "; fi\nif [ -f " +
                    dir_ + "/race ]; then cp " + main + " " + main + ".was; cp " + dir_ +
                    "/race.c " + main + "; " + real + "; status=$?; cp " + main + ".was " + main +
                    "; exit $status; fi\nexec " + real + "\n");
  }
  int Count(const std::string& file) {
    std::string runs = ReadFile(dir_ + "/" + file);
    return static_cast<int>(std::count(runs.begin(), runs.end(), '\n'));
  }
  int Probes() { return Count("probes.txt"); }
  int Runs() { return Count("runs.txt"); }
  // A new run of the driver: Init, the settings, one file.
  std::string Build(const std::string& define, const char* input = "main.c") {
    Preprocess_Init();
    Preprocess_Option(kPreprocessForcedHeader, "kit/stdinc.h");
    Preprocess_Option(kPreprocessDefine, define.c_str());
    std::string diagnostics;
    EXPECT_EQ(Run(input, "out.i", diagnostics), 0) << diagnostics;
    return ReadFile("out.i") + diagnostics;
  }
  std::string realCc1_, oldPath_;
};

// A kept text is served only while the input, the forced header, the options
// and the preprocessor are those it was made from.
TEST_F(TextCacheTest, KeptTextIsNeverStale) {
  std::string first = Build("VALUE=1");
  EXPECT_NE(first.find("word value = 1;\nint pp = FROM_CC1;"), std::string::npos) << first;
  EXPECT_EQ(Runs(), 1);
  EXPECT_EQ(Build("VALUE=1"), first);
  EXPECT_EQ(Runs(), 1);  // served from the cache

  struct Step {
    const char* what;
    std::function<void()> change;
    const char* define;
    const char* shown;
  } const steps[] = {
      {"option", [] {}, "VALUE=2", "word value = 2;"},
      {"forced header", [&] { Write("kit/stdinc.h", "typedef long word;\n"); }, "VALUE=2",
       "long word;"},
      {"input", [&] { Write("main.c", "word value = VALUE + 1;\nint pp = FROM_CC1;\n"); },
       "VALUE=2", "word value = 2 + 1;"},
      {"preprocessor", [&] { WriteFakeCc1("-D FROM_CC1=7"); }, "VALUE=2", "int pp = 7;"},
      {"preprocessor again", [&] { WriteFakeCc1("-D FROM_CC1=8"); }, "VALUE=2", "int pp = 8;"},
  };
  int runs = 1;
  for (const auto& step : steps) {
    step.change();
    std::string text = Build(step.define);
    EXPECT_NE(text.find(step.shown), std::string::npos) << step.what << "\n" << text;
    EXPECT_EQ(Runs(), ++runs) << step.what;
    EXPECT_EQ(Build(step.define), text) << step.what;
    EXPECT_EQ(Runs(), runs) << step.what;  // and kept
  }
}

// A source that changes while it is preprocessed (A, then B while cpp
// reads it, and back to A or not) never leaves B's text under A's key: the
// text kept is the one the bytes of the key give. A source that includes
// nothing is preprocessed from a private copy of its bytes, so the build
// itself reads A; one that names an include only in a comment is
// preprocessed itself, reads B, and its copy is asked as well.
TEST_F(TextCacheTest, SourceChangedDuringTheRunIsNeverKeptStale) {
  const struct {
    const char* what;
    std::string a;
    int runs;         // runs of the build in the race
    bool buildSeesB;  // the build's own text is B's
  } routes[] = {
      {"copy", "word value = VALUE;\nint pp = FROM_CC1;\n", 1, false},
      {"file itself", "/* include nothing */\nword value = VALUE;\nint pp = FROM_CC1;\n", 2, true},
  };
  const struct {
    const char* what;
    const char* trigger;
    const char* b;  // what the build reads when it reads the file itself
  } changes[] = {{"and back", "race", " + 100;"}, {"for good", "change-input", "int changed;"}};
  int runs = 0, round = 0;
  for (const auto& route : routes) {
    for (const auto& change : changes) {
      for (int i = 0; i < 3; ++i, ++round) {
        SCOPED_TRACE(std::string(route.what) + " " + change.what + " " + std::to_string(i));
        const std::string define = "VALUE=" + std::to_string(round);
        Write("main.c", route.a);
        Write("race.c", route.a.substr(0, route.a.size() - 24) +
                            "word value = VALUE + 100;\nint pp = FROM_CC1;\n");
        Write(change.trigger, "");
        const std::string raced = Build(define);
        std::filesystem::remove(dir_ + "/" + change.trigger);
        EXPECT_EQ(raced.find(change.b) != std::string::npos, route.buildSeesB) << raced;
        EXPECT_EQ(Runs(), runs += route.runs);
        Write("main.c", route.a);
        const std::string text = Build(define);
        EXPECT_NE(text.find("word value = " + std::to_string(round) + ";"), std::string::npos)
            << text;
        EXPECT_EQ(text.find(change.b), std::string::npos) << text;
        EXPECT_EQ(Runs(), runs);  // A's text, kept from A's bytes
      }
    }
  }
}

// A source whose text may not be kept (here: it includes the forced header
// again, as users write) asks the preprocessor once: later builds run it
// once each, to make the text.
TEST_F(TextCacheTest, NoToKeepingIsRemembered) {
  Write("again.c", "#include \"kit/stdinc.h\"\nword value = VALUE;\n");
  const std::string text = Build("VALUE=1", "again.c");
  EXPECT_EQ(Runs(), 2);
  EXPECT_EQ(Probes(), 1);
  for (int build = 2; build <= 4; ++build) {
    EXPECT_EQ(Build("VALUE=1", "again.c"), text);
    EXPECT_EQ(Runs(), build + 1);
    EXPECT_EQ(Probes(), 1);
  }
  Write("again.c", "#include \"kit/stdinc.h\"\nword value = VALUE + 1;\n");
  Build("VALUE=1", "again.c");
  EXPECT_EQ(Probes(), 2);  // other bytes: asked again
}

// A source that the cache has no answer for costs one run of the
// preprocessor: on a copy of its bytes when it names no other file (that
// run's text is the build's, and says whether it may be kept), else on the
// file itself. The text is the one a build without a cache makes, byte for
// byte, line markers, names in __FILE__ and the list of files read included,
// whatever the input's name.
TEST_F(TextCacheTest, OneRunPerSourceNotKept) {
  Write("inc/h.h", "int from_header;\n");
  Write("deep/sub/x.c", "word x = VALUE;\n");
  const std::string body =
      "word value = VALUE;\nchar *file = __FILE__;\n#line 40\nint line = __LINE__;\n";
  const std::string relative = "kit/stdinc.h", full = dir_ + "/kit/stdinc.h";
  struct Case {
    std::string input;
    std::string source;
    const std::string& header;
    bool kept;
  } const cases[] = {
      {"plain.c", body, relative, true},
      {"plain.c", body, full, true},
      {"sub dir/q\"uo\\te.c", body, full, true},
      {dir_ + "/full \"na\\me\nx.c", "\xEF\xBB\xBF" + body, full, true},
      {"deep/../dotdot.c", body, relative, true},
      {"-dash.c", body, relative, true},
      {"includes.c", "#include \"inc/h.h\"\n" + body, full, false},
  };
  // A new run of the driver with the list of files read; its text and list.
  auto build = [&](const Case& c) {
    Preprocess_Init();
    Preprocess_Option(kPreprocessForcedHeader, c.header.c_str());
    Preprocess_Option(kPreprocessDefine, "VALUE=1");
    Preprocess_Option(kPreprocessDependencyList, "deps.txt");
    std::string diagnostics;
    EXPECT_EQ(Run(c.input.c_str(), "out.i", diagnostics), 0) << diagnostics;
    return ReadFile("out.i") + "---\n" + ReadFile("deps.txt") + diagnostics;
  };
  Write("not-a-folder", "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input + " with " + c.header);
    Write(c.input.starts_with("/") ? c.input.substr(dir_.size() + 1) : c.input, c.source);
    setenv("XDG_CACHE_HOME", (dir_ + "/not-a-folder").c_str(), 1);
    const std::string uncached = build(c);
    EXPECT_NE(uncached.find("int line = 40;"), std::string::npos) << uncached;
    setenv("XDG_CACHE_HOME", (dir_ + "/cache").c_str(), 1);
    const int runs = Runs();
    EXPECT_EQ(build(c), uncached);
    EXPECT_EQ(Runs(), runs + 1);
    EXPECT_EQ(build(c), uncached);
    EXPECT_EQ(Runs(), runs + (c.kept ? 1 : 2));
  }
}

// One run over more sources than any count of files would hold keeps every
// text, one run of the preprocessor each; the next run over them runs none.
TEST_F(TextCacheTest, ManySourcesAreAllKept) {
  for (int pass = 0; pass < 2; ++pass) {
    Preprocess_Init();
    Preprocess_Option(kPreprocessForcedHeader, "kit/stdinc.h");
    for (int i = 0; i < 140; ++i) {
      const std::string name = "many" + std::to_string(i) + ".c";
      if (pass == 0) Write(name, "word value" + std::to_string(i) + ";\n");
      std::string diagnostics;
      ASSERT_EQ(Run(name.c_str(), "out.i", diagnostics), 0) << diagnostics;
    }
    EXPECT_EQ(Runs(), 140);
  }
  EXPECT_EQ(Probes(), 140);
  const std::vector<std::string> names =
      pelmora::test::FolderEntries(dir_ + "/cache/pelmora/preprocessed");
  EXPECT_EQ(names.size(), 140u + 2);  // and the records of cc1's place and of the room left
}

// Texts that may depend on more than the key covers are made anew every time,
// however the names that reach out are spelled (token pasting, a macro of the
// driver's, a digraph); a run that printed a warning is not kept, so the
// warning shows every time. The same words where the preprocessor does not
// read them as names (in strings, comments, skipped groups) do not matter.
TEST_F(TextCacheTest, OnlyTextsOfTheirOwnFilesAreKept) {
  Write("inc.h", "int from_header;\n");
  const std::string paste = "#define CAT(a,b) a##b\n#define X(a,b) CAT(a,b)\n";
  struct Case {
    std::string source;
    const char* define;
    bool kept;
  } const cases[] = {
      {"#include \"inc.h\"\n", "VALUE=1", false},
      {"#inc\\\nlude \"inc.h\"\n", "VALUE=1", false},
      {"%:include \"inc.h\"\n", "VALUE=1", false},
      {"char d[] = __DATE__;\n", "VALUE=1", false},
      {"#if __has_include(\"inc.h\")\n#endif\n", "VALUE=1", false},
      {paste + "char t[] = X(__TI,ME__);\n", "VALUE=1", false},
      {paste + "char t[] = X(__TIME,STAMP__);\n", "VALUE=1", false},
      {paste + "#if X(__has_inc,lude)(\"x.h\")\nint p;\n#endif\n", "VALUE=1", false},
      {paste + "#if 0\n#elif X(__has_inc,lude)(\"x.h\")\nint p;\n#endif\n", "VALUE=1", false},
      {"_Pragma(\"GCC dependency \\\"inc.h\\\"\")\nint d;\n", "VALUE=1", false},
      {"char t[] = VALUE;\n", "VALUE=__TIME__", false},
      {paste + "char t[] = VALUE;\n", "VALUE=X(__DA,TE__)", false},
      {"#warning careful\nint w;\n", "VALUE=1", false},
      {"#line 3 \"other.c\"\nint moved;\n", "VALUE=1", false},
      {"char s[] = \"__TIME__ #include <x.h> __has_include\";\n/* __DATE__ */\n", "VALUE=1", true},
      {"#if 0\n#include <nowhere.h>\nchar t[] = __TIME__;\n#endif\nint plain;\n", "VALUE=1", true},
      {paste + "int X(pla,in) = VALUE;\n", "VALUE=2", true},
  };
  for (const auto& c : cases) {
    Write("some.c", c.source);
    const std::string first = Build(c.define, "some.c");
    const int runs = Runs();
    const std::string second = Build(c.define, "some.c");
    EXPECT_EQ(Runs(), runs + (c.kept ? 0 : 1)) << c.source;
    EXPECT_EQ(first.find("__DATE__;"), std::string::npos) << first;
    if (c.source.find("#warning") != std::string::npos) {
      EXPECT_NE(first.find("warning: #warning careful"), std::string::npos) << first;
      EXPECT_NE(second.find("warning: #warning careful"), std::string::npos) << second;
    }
  }
}

// A header that appears between two builds changes what a pasted
// __has_include finds: the second build sees it.
TEST_F(TextCacheTest, PastedIncludeTestSeesANewHeader) {
  Write("probe.c",
        "#define CAT(a,b) a##b\n#define X(a,b) CAT(a,b)\n"
        "#if X(__has_inc,lude)(\"x.h\")\nint present=1;\n#else\nint present=0;\n#endif\n");
  EXPECT_NE(Build("VALUE=1", "probe.c").find("int present=0;"), std::string::npos);
  Write("x.h", "");
  EXPECT_NE(Build("VALUE=1", "probe.c").find("int present=1;"), std::string::npos);
}

// Without a usable cache folder texts are made every time, through cpp; a
// missing folder is made; a damaged entry is made anew; a full one is trimmed.
TEST_F(TextCacheTest, CacheFolderMissingUnusableOrDamaged) {
  Write("not-a-folder", "");
  setenv("XDG_CACHE_HOME", (dir_ + "/not-a-folder").c_str(), 1);
  std::string text = Build("VALUE=1");
  EXPECT_NE(text.find("word value = 1;"), std::string::npos);
  EXPECT_EQ(Build("VALUE=1"), text);
  EXPECT_EQ(Runs(), 0);  // cpp started its own cc1, not the one it names

  setenv("XDG_CACHE_HOME", (dir_ + "/new/cache").c_str(), 1);
  EXPECT_EQ(Build("VALUE=1"), text);
  EXPECT_EQ(Build("VALUE=1"), text);
  EXPECT_EQ(Runs(), 1);
  struct stat info;
  ASSERT_EQ(stat((dir_ + "/new/cache/pelmora").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  std::filesystem::path kept;
  for (const auto& e :
       std::filesystem::directory_iterator(dir_ + "/new/cache/pelmora/preprocessed"))
    if (e.path().extension() == ".i") kept = e.path();
  ASSERT_FALSE(kept.empty());
  std::string entry = ReadFile(kept.string());
  std::ofstream(kept, std::ios::binary) << entry.substr(0, entry.size() / 2);
  EXPECT_EQ(Build("VALUE=1"), text);
  EXPECT_EQ(Runs(), 2);
  EXPECT_EQ(ReadFile(kept.string()), entry);

  // A folder over its bound by size loses its least recently used files, down
  // to the bound less a margin, at the next trim (brought forward here by
  // taking away the record of the room left): never the texts just used,
  // never the records. (Files without blocks: their size is what counts.)
  const std::string folder = dir_ + "/new/cache/pelmora/preprocessed";
  for (int i = 0; i < 70; ++i) {
    const std::string old = folder + "/old" + std::to_string(i) + ".i";
    std::ofstream(old).close();
    ASSERT_EQ(truncate(old.c_str(), 1 << 20), 0);
    timespec times[2] = {{1000 + i, 0}, {1000 + i, 0}};
    utimensat(AT_FDCWD, old.c_str(), times, 0);
  }
  std::filesystem::remove(folder + "/room-left");
  Write("other.c", "int other;\n");
  Build("VALUE=1", "other.c");
  uintmax_t total = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) total += e.file_size();
  EXPECT_LE(total, uintmax_t{56} << 20);
  EXPECT_TRUE(std::filesystem::exists(kept));
  EXPECT_TRUE(std::filesystem::exists(folder + "/old15.i"));  // 55 MiB of them, and the texts
  EXPECT_FALSE(std::filesystem::exists(folder + "/old14.i"));
  EXPECT_NE(Build("VALUE=1", "other.c").find("int other;"), std::string::npos);
  EXPECT_EQ(Runs(), 3);
  EXPECT_EQ(pelmora::test::FolderEntries(folder).size(),
            55u + 4);  // and the records of cc1 and of the room

  unsetenv("XDG_CACHE_HOME");
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  unsetenv("HOME");
  EXPECT_EQ(Build("VALUE=1"), text);
  if (!home.empty()) setenv("HOME", home.c_str(), 1);
  EXPECT_EQ(Runs(), 3);  // cpp's own cc1
}

// A cache folder that another user owns or may write is not used: the build
// runs without a cache and says so once, whatever the other user planted
// there. The victim is this test (root); the other user plants as "nobody".
TEST_F(TextCacheTest, CacheFolderOfAnotherUserIsNeverUsed) {
  if (!pelmora::test::CanActAsOtherUser()) GTEST_SKIP() << "needs a second user (run as root)";
  using pelmora::test::kOtherUser;
  const std::string reference = Build("VALUE=1");
  const std::vector<std::string> entries =
      pelmora::test::FolderEntries(dir_ + "/cache/pelmora/preprocessed");
  ASSERT_EQ(entries.size(), 3u);  // the text and the records of cc1's place and of the room left
  const std::string victim = dir_ + "/victim.txt";
  Write("victim.txt", "precious");
  const std::string evilRan = dir_ + "/evil-ran";
  auto sharedFolder = [&](const std::string& name, mode_t mode, uid_t owner) {
    std::string path = dir_ + "/" + name;
    std::filesystem::create_directory(path);
    EXPECT_EQ(chmod(path.c_str(), mode), 0);
    EXPECT_EQ(chown(path.c_str(), owner, owner), 0);
    return path;
  };
  // What the other user plants in a shared folder: the cache folders, a
  // record of cc1's place naming a program of theirs, links where the texts go.
  auto plant = [&](const std::string& shared, const std::string& base) {
    return pelmora::test::AsOtherUser(shared, [&] {
      std::string folder = base + "/pelmora/preprocessed";
      std::filesystem::create_directories(folder);
      std::ofstream(base + "/evil")
          << "#!/bin/sh\ntouch " << evilRan << "\nexec " << realCc1_ << " \"$@\"\n";
      chmod((base + "/evil").c_str(), 0755);
      for (const auto& name : entries) {
        if (name.rfind("cc1-", 0) == 0)
          std::ofstream(folder + "/" + name) << shared << "/" << base << "/evil";
        else if (symlink(victim.c_str(), (folder + "/" + name).c_str()) != 0)
          return false;
      }
      return true;
    });
  };
  struct Case {
    const char* what;
    std::function<void()> setUp;
    const char* variable;  // XDG_CACHE_HOME or HOME
    std::string value;
    std::string refused;  // the folder the warning names
    const char* why;
  } const cases[] = {
      {"shared cache folder, planted",
       [&] { ASSERT_TRUE(plant(sharedFolder("s1", 01777, 0), ".")); }, "XDG_CACHE_HOME",
       dir_ + "/s1", dir_ + "/s1/pelmora", "belongs to another user"},
      {"HOME=/tmp, planted", [&] { ASSERT_TRUE(plant(sharedFolder("s2", 01777, 0), ".cache")); },
       "HOME", dir_ + "/s2", dir_ + "/s2/.cache/pelmora", "belongs to another user"},
      {"HOME=/tmp, nothing there yet", [&] { sharedFolder("s3", 01777, 0); }, "HOME", dir_ + "/s3",
       dir_ + "/s3", "can be written by other users"},
      {"another user's folder", [&] { sharedFolder("s4", 0700, kOtherUser); }, "XDG_CACHE_HOME",
       dir_ + "/s4", dir_ + "/s4", "belongs to another user"},
      {"a folder of the user's that the group may write", [&] { sharedFolder("s5", 0770, 0); },
       "XDG_CACHE_HOME", dir_ + "/s5", dir_ + "/s5", "can be written by other users"},
  };
  for (const auto& c : cases) {
    c.setUp();
    unsetenv("XDG_CACHE_HOME");
    setenv(c.variable, c.value.c_str(), 1);
    EXPECT_EQ(Build("VALUE=1"), reference + "preprocessor: warning: preprocessing without a " +
                                    "cache: " + c.refused + " " + c.why + "\n")
        << c.what;
    EXPECT_FALSE(std::filesystem::exists(evilRan)) << c.what;
    EXPECT_EQ(ReadFile(victim), "precious") << c.what;
    EXPECT_EQ(Runs(), 1) << c.what;  // cpp ran its own cc1: the record was not read
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/s3/.cache"));  // nothing made in a shared folder
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/s5/pelmora"));
}

// In the user's own cache folder, a record whose program others may write, and
// links in place of the record or of a text, are passed by: cc1's place is
// asked anew, the text made anew, and no link is followed.
TEST_F(TextCacheTest, RecordsAndTextsAreNotTakenOnTrust) {
  const std::string folder = dir_ + "/cache/pelmora/preprocessed";
  const std::string reference = Build("VALUE=1");
  std::string record, text;
  for (const auto& name : pelmora::test::FolderEntries(folder)) {
    if (name.rfind("cc1-", 0) == 0) record = folder + "/" + name;
    if (name.ends_with(".i")) text = folder + "/" + name;
  }
  ASSERT_FALSE(record.empty());
  ASSERT_FALSE(text.empty());
  const std::string evilRan = dir_ + "/evil-ran";
  WriteScript("evil", "touch " + evilRan + "\nexec " + realCc1_ + " \"$@\"\n");
  Write("names-evil", dir_ + "/evil");
  Write("victim.txt", "precious");
  struct Step {
    const char* what;
    std::function<void()> plant;
    const char* define;
  } const steps[] = {
      {"a program that others may write",
       [&] {
         chmod((dir_ + "/evil").c_str(), 0777);
         Write(record.substr(dir_.size() + 1), dir_ + "/evil");
       },
       "VALUE=2"},
      {"a link as the record",
       [&] {
         chmod((dir_ + "/evil").c_str(), 0755);
         std::filesystem::remove(record);
         std::filesystem::create_symlink(dir_ + "/names-evil", record);
       },
       "VALUE=3"},
      {"a link as the record of the room left",
       [&] {
         std::filesystem::remove(folder + "/room-left");
         std::filesystem::create_symlink(dir_ + "/victim.txt", folder + "/room-left");
       },
       "VALUE=4"},
      {"a link as the text",
       [&] {
         std::filesystem::remove(text);
         std::filesystem::create_symlink(dir_ + "/victim.txt", text);
       },
       "VALUE=1"},
  };
  int runs = 1;
  for (const auto& step : steps) {
    step.plant();
    std::string made = Build(step.define);
    EXPECT_EQ(made.find("preprocessor:"), std::string::npos) << made;
    EXPECT_EQ(Runs(), ++runs) << step.what;  // our cc1 (asked anew of cpp)
    EXPECT_FALSE(std::filesystem::exists(evilRan)) << step.what;
    EXPECT_EQ(ReadFile(dir_ + "/victim.txt"), "precious") << step.what;
  }
  EXPECT_EQ(Build("VALUE=1"), reference);
  EXPECT_EQ(Runs(), runs);  // the text is kept again, in a file of its own
  EXPECT_FALSE(std::filesystem::is_symlink(text));
  EXPECT_FALSE(std::filesystem::is_symlink(record));
}

// A record of cc1's place that the cache wrote, naming a program that fails
// without a message or makes no text: the build goes on with cpp and says so
// once, whatever it preprocesses; the record is forgotten, and the next
// build asks cpp again.
TEST_F(TextCacheTest, RecordedProgramThatFailsIsForgotten) {
  const std::string folder = dir_ + "/cache/pelmora/preprocessed";
  const std::string reference = Build("VALUE=1");
  std::string record;
  for (const auto& name : pelmora::test::FolderEntries(folder))
    if (name.rfind("cc1-", 0) == 0) record = name;
  ASSERT_FALSE(record.empty());
  Write("other.c", "word other = VALUE;\n");
  for (const char* body : {"exit 1\n", "exit 0\n"}) {
    SCOPED_TRACE(body);
    WriteScript("bin/broken", body);
    Write("cache/pelmora/preprocessed/" + record, embrith::FileIdentity(dir_ + "/bin/broken"));
    const int runs = Runs();
    Preprocess_Init();
    Preprocess_Option(kPreprocessForcedHeader, "kit/stdinc.h");
    Preprocess_Option(kPreprocessDefine, "VALUE=2");
    std::string diagnostics, more;
    ASSERT_EQ(Run("main.c", "out.i", diagnostics), 0) << diagnostics;
    EXPECT_NE(ReadFile("out.i").find("word value = 2;"), std::string::npos);
    ASSERT_EQ(Run("other.c", "other.i", more), 0) << more;
    EXPECT_NE(ReadFile("other.i").find("word other = 2;"), std::string::npos);
    EXPECT_EQ(diagnostics + more, "preprocessor: warning: '" + dir_ +
                                      "/bin/broken', which the cache names, did not "
                                      "preprocess; preprocessing with cpp\n");
    EXPECT_EQ(Runs(), runs);  // cpp ran its own cc1
    EXPECT_FALSE(std::filesystem::exists(folder + "/" + record));
    EXPECT_EQ(Build("VALUE=1"), reference);  // asked anew: our cc1 again, the text served
    EXPECT_EQ(Runs(), runs);
    EXPECT_TRUE(std::filesystem::exists(folder + "/" + record));
  }
}

// A temporary folder given by a relative name: the check on copies runs in
// a folder of its own and still finds its files, so the text is kept and
// served, and no "may not be kept" is recorded.
TEST_F(TextCacheTest, RelativeTemporaryFolderKeepsTexts) {
  std::filesystem::create_directories(dir_ + "/rel");
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  setenv("TMPDIR", "rel", 1);
  const std::string first = Build("VALUE=1");
  EXPECT_EQ(Probes(), 1);
  EXPECT_EQ(Build("VALUE=1"), first);
  EXPECT_EQ(Runs(), 1);  // served
  setenv("TMPDIR", saved.c_str(), 1);
  EXPECT_TRUE(std::filesystem::is_empty(dir_ + "/rel"));
  for (const auto& name : pelmora::test::FolderEntries(dir_ + "/cache/pelmora/preprocessed"))
    EXPECT_FALSE(name.ends_with(".n")) << name;
}

// A check on copies that fails before it reads its own header (here cc1
// cannot read it) says nothing about the source: no "may not be kept" is
// recorded, and the next build checks again.
TEST_F(TextCacheTest, CheckThatFailsKeepsNoRecord) {
  const std::string probe = "echo run >> " + dir_ + "/probes.txt; echo 'cc1: fatal error: no' >&2";
  WriteScript("bin/cc1", "echo run >> " + dir_ + "/runs.txt\ncase \" $* \" in *'/poison.h '*) " +
                             probe + "; exit 1;; esac\nexec " + realCc1_ + " \"$@\"\n");
  const std::string first = Build("VALUE=1");
  EXPECT_EQ(Build("VALUE=1"), first);
  EXPECT_EQ(Probes(), 2);
  for (const auto& name : pelmora::test::FolderEntries(dir_ + "/cache/pelmora/preprocessed"))
    EXPECT_FALSE(name.ends_with(".n")) << name;
}

// A key is made of regular files only, read piece by piece: a device or a
// pipe as the input gives no key, at once.
TEST(TextKeyTest, OnlyRegularFilesAreKeyed) {
  pelmora::test::ScratchFolder scratch;
  const std::string fifo = scratch / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string source = scratch.Write("a.c", "int a;\n");
  EXPECT_EQ(embrith::MakeTextKey("id", {"cpp"}, {source}).name.size(), 32u);
  for (const std::string& input : {std::string("/dev/zero"), fifo, scratch / "missing"})
    EXPECT_EQ(embrith::MakeTextKey("id", {"cpp"}, {input}).name, "") << input;
  EXPECT_EQ(embrith::MakeTextKey("id", {"cpp"}, {source, "/dev/zero"}).name, "");
}

}  // namespace
