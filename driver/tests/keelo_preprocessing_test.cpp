// The driver's preprocessing takes names, macros, messages and the cache's
// records for what they are, whatever bytes they hold or shape they have.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "keelo_run.h"
#include "preprocessor/dependency_list.h"
#include "scratch_folder.h"

namespace {

using namespace keelo_test;

constexpr char kModeProgram[] =
    "#ifndef MODE\n#define MODE 1\n#endif\nint mode = MODE;\n"
    "int main(void)\n{\n    return mode;\n}\n";

constexpr char kStdinc[] = PELMORA_TOOLCHAIN_DIR "/include/sys/vm_stdinc.h";

class KeeloPreprocessingTest : public KeeloTest {
 protected:
  // Keelo with these variables set or replaced (through env, which replaces
  // what the test's runs set).
  RunResult KeeloWith(const std::vector<std::string>& variables,
                      const std::vector<std::string>& args) {
    std::vector<std::string> words = variables;
    words.push_back(PELMORA_TOOLCHAIN_DIR "/Keelo");
    words.insert(words.end(), args.begin(), args.end());
    return RunProgram("/usr/bin/env", words, work_, tmp_);
  }
  std::string CacheFolder() const { return root_ / "cache/pelmora/preprocessed"; }
  // The names in the cache folder.
  std::vector<std::string> CacheEntries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(CacheFolder()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The extension of each entry ("" for the records of cc1's place and of the
  // room left).
  std::vector<std::string> CacheKinds() const {
    std::vector<std::string> kinds;
    for (const auto& name : CacheEntries()) kinds.push_back(fs::path(name).extension().string());
    std::sort(kinds.begin(), kinds.end());
    return kinds;
  }
  std::vector<std::string> ListedNames(const std::string& list) const {
    return embrith::DependencyListNames(ReadFile(Work(list)));
  }
};

// What a build of m.c with -p leaves: its status, its kept text and image.
struct Made {
  int status;
  std::string text, image;
  bool operator==(const Made&) const = default;
};

// Every -D and -U value reaches the preprocessor as it stands, with the
// cache cold, warm or off: a value that ends in a backslash joins nothing to
// it, whatever the value holds.
TEST_F(KeeloPreprocessingTest, MacroValuesGiveTheSameTextWithAndWithoutTheCache) {
  root_.Write("work/m.c", kModeProgram);
  const std::vector<std::vector<std::string>> cases = {
      {"-D", "DIR=C:\\out\\", "-D", "MODE=7"},
      {"-D", "DIR=C:\\out\\\\", "-D", "MODE=7"},
      {"-D", "X=a\\", "-U", "MODE", "-D", "MODE=7"},
      {"-U", "X\\", "-D", "MODE=7"},
      {"-D", "P=a \\", "-D", "MODE=7"},
      {"-D", "S=\"a b\\\\\"", "-D", "MODE=7"},
      {"-D", "Q=it's", "-D", "MODE=7"},
      {"-D", "H=a # b #", "-D", "MODE=7"},
      {"-D", "N=\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", "-D", "MODE=7"},
      {"-D", "C=/* open", "-D", "MODE=7"},
      {"-D", "MODE=7 // the rest", "-D", "L=\\"},
  };
  auto build = [&](const std::vector<std::string>& variables, std::vector<std::string> args) {
    for (const char* name : {"m.i", "m.kobj", "m.bin", "m.hex"}) fs::remove(Work(name));
    args.insert(args.begin(), "-p");
    args.push_back("m.c");
    const RunResult r = KeeloWith(variables, args);
    return Made{r.status, Exists("m.i") ? ReadFile(Work("m.i")) : "",
                Exists("m.bin") ? ReadFile(Work("m.bin")) : ""};
  };
  for (const auto& options : cases) {
    SCOPED_TRACE(options[1]);
    const Made off = build({"XDG_CACHE_HOME=/dev/null"}, options);
    fs::remove_all(root_ / "cache");
    EXPECT_EQ(build({}, options), off);  // cold
    EXPECT_EQ(build({}, options), off);  // warm
    if (options[1] != "C=/* open") {
      EXPECT_EQ(off.status, 0);
      EXPECT_NE(off.text.find("int mode = 7;"), std::string::npos) << off.text;
    }
  }
  EXPECT_TRUE(TmpIsEmpty());
}

// Every file the preprocessor enters is a file read, whatever its name: it is
// listed and never written over. A name that #line gives, or a line that a
// macro makes to look like a line marker, is no file read.
TEST_F(KeeloPreprocessingTest, FilesReadAreTheFilesEntered) {
  root_.Write("work/<h.h", "int h;\n");
  root_.Write("work/a.c", "#include \"<h.h\"\nint main(void)\n{\n    return h;\n}\n");
  RunResult r = Keelo({"-L", "deps.lst", "a.c"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ListedNames("deps.lst"), (std::vector<std::string>{"a.c", kStdinc, "<h.h"}));
  r = Keelo({"-o", "<h.h", "a.c"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Cannot write the object file '<h.h': '<h.h' is a file read by the preprocessing of "
            "this build\n");
  EXPECT_EQ(ReadFile(Work("<h.h")), "int h;\n");

  root_.Write("work/g.c", "#line 1 \"ghost.h\"\nint main(void)\n{\n    return 0;\n}\n");
  root_.Write("work/p.c", "#define M # 7 \"phantom.c\" 1\nint p;\nM\n");
  r = Keelo({"-L", "deps.lst", "g.c", "p.c"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ListedNames("deps.lst"), (std::vector<std::string>{"g.c", kStdinc, "p.c"}));
  for (const char* list : {"ghost.h", "phantom.c"}) {
    r = Keelo({"-L", list, "g.c", "p.c"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ListedNames(list), (std::vector<std::string>{"g.c", kStdinc, "p.c"}));
  }
  fs::remove(Work("ghost.h"));
  r = Keelo({"-o", "ghost.h", "g.c"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Exists("ghost.bin"));
  EXPECT_TRUE(TmpIsEmpty());
}

// A source whose name holds a carriage return compiles, links and runs; its
// kept text names it with the return written as \r.
TEST_F(KeeloPreprocessingTest, SourceNamedWithACarriageReturnBuilds) {
  root_.Write("work/tr\r.c", "int main(void)\n{\n    _Put232('k');\n    return 0;\n}\n");
  RunResult r = Keelo({"-c", "tr\r.c"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  r = Keelo({"-p", "tr\r.c"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(Work("tr\r.i")).rfind("#line 0 \"tr\\r.c\"\n", 0), 0u);
  RunResult run = RunProgram(PELMORA_TOOLCHAIN_DIR "/Drovin", {"tr\r.bin"}, work_, tmp_);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("k"), std::string::npos) << run.out;
}

// Warnings whose text or file name holds an error's words are warnings: the
// build succeeds. A failed preprocessing counts its errors, not a warning.
TEST_F(KeeloPreprocessingTest, OnlyErrorsCountAsErrors) {
  const std::string program = "int main(void)\n{\n    return 0;\n}\n";
  root_.Write("work/w.c", "#warning \"retry: error: handling is not finished\"\n" + program);
  root_.Write("work/v: error: old.c", "#define A 1\n#define A 2\n" + program);
  root_.Write("work/e.c", "#warning \"x: error: y\"\n#error the only one\n");
  struct Case {
    const char* source;
    int status;
    const char* image;
  } const cases[] = {
      {"w.c", 0, "w.bin"}, {"v: error: old.c", 0, "v: error: old.bin"}, {"e.c", 1, "e.bin"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    RunResult r = Keelo({c.source});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find("warning: "), std::string::npos) << r.err;
    EXPECT_EQ(Exists(c.image), c.status == 0);
  }
}

// Cache records that the cache did not write are replaced, and the builds go
// on as without them: a record of cc1's place naming another program, a
// record of the room left that is a folder or a FIFO.
TEST_F(KeeloPreprocessingTest, DamagedCacheRecordsAreReplaced) {
  root_.Write("work/m.c", kModeProgram);
  ASSERT_EQ(Keelo({"m.c"}).status, 0);
  const std::string image = ReadFile(Work("m.bin"));
  std::string record;
  for (const auto& name : CacheEntries())
    if (name.rfind("cc1-", 0) == 0) record = CacheFolder() + "/" + name;
  ASSERT_FALSE(record.empty());
  root_.Write("cache/pelmora/preprocessed/" + record.substr(CacheFolder().size() + 1), "/bin/true");
  fs::remove_all(Work("m.bin"));
  RunResult r = Keelo({"-D", "MODE=3", "m.c"});  // a new text to keep
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(ReadFile(record), "/bin/true");
  EXPECT_EQ(Keelo({"m.c"}).status, 0);
  EXPECT_EQ(ReadFile(Work("m.bin")), image);

  const std::string room = CacheFolder() + "/room-left";
  for (const std::string kind : {"folder", "fifo"}) {
    SCOPED_TRACE(kind);
    fs::remove_all(room);
    if (kind == "folder") {
      fs::create_directories(room);
      root_.Write("cache/pelmora/preprocessed/room-left/inside", "x");
    } else {
      ASSERT_EQ(mkfifo(room.c_str(), 0600), 0);
    }
    r = Keelo({"-D", "MODE=" + std::to_string(kind.size()), "m.c"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(room)));
  }
  EXPECT_TRUE(TmpIsEmpty());
}

// With a relative TMPDIR the cache's check finds its files: the texts are
// kept and served, and nothing is recorded as not to be kept.
TEST_F(KeeloPreprocessingTest, RelativeTemporaryFolderLeavesTheCacheServing) {
  root_.Write("work/m.c", kModeProgram);
  fs::create_directories(Work("rel"));
  for (int build = 0; build < 2; ++build) {
    RunResult r = KeeloWith({"TMPDIR=rel"}, {"m.c"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The records of cc1's place and of the room left; the run-time source's
    // text and m.c's.
    EXPECT_EQ(CacheKinds(), (std::vector<std::string>{"", "", ".i", ".i"}));
    EXPECT_TRUE(fs::is_empty(Work("rel")));
  }
}

}  // namespace
