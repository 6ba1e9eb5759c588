// The exported functions: lifecycle, result codes, calls out of order and bad
// arguments.
#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "compiler/exports.h"
#include "compiler/tests/compile_session.h"

namespace Keelo {
namespace {

using testing_support::CompileSession;

const char* const kGood = "char buf[8];\nvoid __crtStartup(void) { }\n";
const char* const kFar =
    "extern far char alpha;\nextern far char beta_long_name;\nfar char *p;\n"
    "void __crtStartup(void) { p = &alpha; }\n";

class ExportsTest : public CompileSession {
 protected:
  // Starts a build and compiles a file that fails, printing `diagnostic`,
  // and then kGood, which the failure counts against.
  void CompileFailingThenGood(const char* name, const char* source, const char* diagnostic) {
    Write(name, source);
    Write("a.c", kGood);
    ASSERT_EQ(Compile_Init(1), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Compile_File(name), -87);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), diagnostic);
    EXPECT_EQ(Compile_File("a.c"), 1 << 16);
  }
};

TEST_F(ExportsTest, LifecycleInTheDriversOrder) {
  Write("a.c", kGood);
  EXPECT_EQ(Compile_Init(1), 0);
  EXPECT_EQ(Compile_Init(1), -37);  // one compilation state per process
  EXPECT_EQ(Compile_Option(3, 4), 0);
  EXPECT_EQ(Compile_File("a.c"), 0);
  EXPECT_EQ(Merge_Start(), 0);
  char name[8] = "junk";
  EXPECT_EQ(Merge_GetNextSymbol(name, sizeof name), 0);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(Merge_Link("out.kobj"), 0);
  EXPECT_EQ(Merge_GetVersion(), 255);
  EXPECT_EQ(Compile_Exit(), 0);
  EXPECT_EQ(Compile_Exit(), -58);
  EXPECT_EQ(ReadBytes("out.kobj").size(), 23u);
  // A new compilation can start after the last one ended.
  EXPECT_EQ(Compile_Init(0), 0);
  EXPECT_EQ(Compile_Exit(), 0);
}

TEST_F(ExportsTest, CallsWithoutAStateOrOutOfOrderFail) {
  char name[8] = "junk";
  EXPECT_EQ(Compile_File("a.c"), -87);
  EXPECT_EQ(Merge_Start(), -119);
  EXPECT_EQ(Merge_GetNextSymbol(name, sizeof name), 0);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(Merge_SetSymbolAddr("alpha", 1), 0);
  EXPECT_EQ(Merge_Link("out.kobj"), -184);
  EXPECT_EQ(Compile_Exit(), -58);

  Write("a.c", kGood);
  ASSERT_EQ(Compile_Init(1), 0);
  EXPECT_EQ(Compile_File(nullptr), -87);
  EXPECT_EQ(Merge_Link("out.kobj"), -184);  // before Merge_Start
  EXPECT_EQ(Compile_File("a.c"), 0);
  EXPECT_EQ(Merge_Start(), 0);
  EXPECT_EQ(Merge_Start(), -119);       // a second merge
  EXPECT_EQ(Compile_File("a.c"), -87);  // compiling after the merge
  EXPECT_EQ(Merge_GetNextSymbol(nullptr, 8), 0);
  EXPECT_EQ(Merge_SetSymbolAddr(nullptr, 0), 0);
  EXPECT_EQ(Merge_Link("out.kobj"), 0);
  EXPECT_EQ(Merge_Link("again.kobj"), -184);  // linking twice
  EXPECT_FALSE(Exists("again.kobj"));
}

TEST_F(ExportsTest, SyntaxErrorGivesOneLineAndTheNextFileCountsIt) {
  ASSERT_NO_FATAL_FAILURE(CompileFailingThenGood(
      "bad.c", "int x = ;\n", "\"bad.c\":1:9: syntax error S092 -- invalid assignment\n"));
  EXPECT_EQ(Compile_Exit(), 0);
}

// A file that fails deep inside a function leaves its scopes open; the next
// file starts at public scope again, and Compile_Exit closes everything.
TEST_F(ExportsTest, FailedFileLeavesNoScopeOpen) {
  ASSERT_NO_FATAL_FAILURE(
      CompileFailingThenGood("err.c", "void f(void) { { int a; nothere; } }\n",
                             "\"err.c\":1:25: error E049 -- symbol 'nothere' not defined\n"));
  EXPECT_EQ(Merge_Start(), 0);
  EXPECT_EQ(Compile_Exit(), 0);

  ASSERT_EQ(Compile_Init(0), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Compile_File("err.c"), -87);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Compile_Exit(), 0);
}

TEST_F(ExportsTest, DebugLineFileOnlyInLinkMode) {
  Write("a.c", kGood);
  ASSERT_EQ(Compile_Init(0), 0);
  EXPECT_EQ(Compile_File("a.c"), 0);
  EXPECT_EQ(Merge_Link("out.kobj"), -184);  // no link in a syntax check
  EXPECT_EQ(Compile_Exit(), 0);
  EXPECT_FALSE(Exists("output.kdbg"));
  EXPECT_FALSE(Exists("out.kobj"));

  // The file is made by the link, never before it.
  ASSERT_EQ(Compile_Init(1), 0);
  EXPECT_FALSE(Exists("output.kdbg"));
  EXPECT_EQ(Compile_Exit(), 0);
  EXPECT_FALSE(Exists("output.kdbg"));
}

// The driver names the debug-line file itself; a failed link writes neither.
TEST_F(ExportsTest, LinkFilesNamesTheDebugLineFile) {
  Write("a.c", kGood);
  ASSERT_EQ(Compile_Init(1), 0);
  ASSERT_EQ(Compile_File("a.c"), 0);
  ASSERT_EQ(Merge_Start(), 0);
  ASSERT_EQ(Merge_LinkFiles("out.kobj", "lines.txt"), 0);
  EXPECT_EQ(Compile_Exit(), 0);
  EXPECT_FALSE(Exists("output.kdbg"));
  const std::string lines = Read("lines.txt");
  EXPECT_EQ(lines.rfind("    9 = 2:1 , \"a.c\" \r\n", 0), 0u) << lines;

  Write("b.c", "void missing(void);\nvoid __crtStartup(void) { missing(); }\n");
  Write("lines.txt", "old lines");
  Write("out.kobj", "old image");
  ASSERT_EQ(Compile_Init(1), 0);
  ASSERT_EQ(Compile_File("b.c"), 0);
  ASSERT_EQ(Merge_Start(), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Merge_LinkFiles("out.kobj", "lines.txt"), -184);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Compile_Exit(), 0);
  EXPECT_EQ(Read("lines.txt"), "old lines");
  EXPECT_EQ(Read("out.kobj"), "old image");
}

// The image and the debug-line file replace the files of an earlier build:
// nothing of longer old contents stays behind, and a build that does not link
// leaves the debug-line file as it was. An old regular file is replaced; a link
// is written through and a device is written to, never removed.
TEST_F(ExportsTest, OutputFilesReplaceLongerOldOnes) {
  Write("a.c", kGood);
  ASSERT_EQ(BuildProgram({"a.c"}).link, 0);
  const std::vector<uint8_t> image = ReadBytes("out.kobj");
  const std::string lines = Read("output.kdbg");
  ASSERT_EQ(image.size(), 23u);
  ASSERT_FALSE(lines.empty());

  const std::string stale(100000, 'x');
  Write("out.kobj", stale);
  Write("output.kdbg", stale);
  ASSERT_EQ(Compile_Init(1), 0);
  ASSERT_EQ(Compile_File("a.c"), 0);
  ASSERT_EQ(Merge_Start(), 0);
  ASSERT_EQ(Merge_Link("out.kobj"), 0);
  EXPECT_EQ(ReadBytes("out.kobj"), image);
  EXPECT_EQ(Read("output.kdbg"), lines);  // complete when Merge_Link returns
  EXPECT_EQ(Compile_Exit(), 0);
  EXPECT_EQ(Read("output.kdbg"), lines);

  // A build that does not link leaves the debug lines of the build before.
  ASSERT_EQ(Compile_Init(1), 0);
  EXPECT_EQ(Compile_File("a.c"), 0);
  EXPECT_EQ(Compile_Exit(), 0);
  EXPECT_EQ(Read("output.kdbg"), lines);

  // An image written over the debug-line file itself is what stays.
  ASSERT_EQ(Compile_Init(1), 0);
  ASSERT_EQ(Compile_File("a.c"), 0);
  ASSERT_EQ(Merge_Start(), 0);
  ASSERT_EQ(Merge_Link("output.kdbg"), 0);
  EXPECT_EQ(Compile_Exit(), 0);
  EXPECT_EQ(ReadBytes("output.kdbg"), image);

  Write("target.kobj", stale);
  std::filesystem::create_symlink("target.kobj", "link.kobj");
  for (const char* path : {"link.kobj", "/dev/null"}) {
    ASSERT_EQ(Compile_Init(1), 0);
    ASSERT_EQ(Compile_File("a.c"), 0);
    ASSERT_EQ(Merge_Start(), 0);
    EXPECT_EQ(Merge_Link(path), 0) << path;
    EXPECT_EQ(Compile_Exit(), 0);
  }
  EXPECT_TRUE(std::filesystem::is_symlink("link.kobj"));
  EXPECT_EQ(ReadBytes("target.kobj"), image);
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

// A debug-line file that cannot be written whole (here: a full device) fails
// the link before the image is written, with the failure named.
TEST_F(ExportsTest, FailedDebugLinesFailTheLink) {
  Write("a.c", kGood);
  std::filesystem::create_symlink("/dev/full", "output.kdbg");
  ASSERT_EQ(Compile_Init(1), 0);
  ASSERT_EQ(Compile_File("a.c"), 0);
  ASSERT_EQ(Merge_Start(), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Merge_Link("out.kobj"), -197);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "cannot write file: output.kdbg: No space left on device\n");
  EXPECT_EQ(Compile_Exit(), 0);
  EXPECT_FALSE(Exists("out.kobj"));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

TEST_F(ExportsTest, FarSymbolsHandedOutInOrderIntoBuffersOfAnySize) {
  Write("far.c", kFar);
  ASSERT_EQ(Compile_Init(1), 0);
  ASSERT_EQ(Compile_File("far.c"), 0);
  EXPECT_EQ(Merge_Start(), 2);
  char buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  // No room at all: nothing is written and nothing handed out.
  EXPECT_EQ(Merge_GetNextSymbol(buffer, 0), 0);
  EXPECT_EQ(buffer[0], '#');
  // Too small: the name is cut, the terminator stays inside the buffer.
  EXPECT_EQ(Merge_GetNextSymbol(buffer, 4), 1);
  EXPECT_STREQ(buffer, "alp");
  EXPECT_EQ(buffer[4], '#');
  EXPECT_EQ(Merge_GetNextSymbol(buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "beta_long_name");
  EXPECT_EQ(Merge_GetNextSymbol(buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(Merge_GetNextSymbol(buffer, sizeof buffer), 0);
}

TEST_F(ExportsTest, SetSymbolAddrAcceptsFarSymbolsOnceAndRefusesWideAddresses) {
  Write("far.c", kFar);
  ASSERT_EQ(Compile_Init(1), 0);
  ASSERT_EQ(Compile_File("far.c"), 0);
  ASSERT_EQ(Merge_Start(), 2);
  EXPECT_EQ(Merge_SetSymbolAddr("p", 0x30000), 0);        // not a far symbol
  EXPECT_EQ(Merge_SetSymbolAddr("gamma", 0x30000), 0);    // no such symbol
  EXPECT_EQ(Merge_SetSymbolAddr("alpha", 0x1000000), 1);  // refused silently
  EXPECT_EQ(Merge_SetSymbolAddr(std::string(300, 'a').c_str(), 1), 0);
  EXPECT_EQ(Merge_SetSymbolAddr("beta_long_name", 0x30100), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Merge_SetSymbolAddr("beta_long_name", 0x30200), 0);
  std::string report = testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("**CHECK FAILED**"), std::string::npos) << report;
  EXPECT_NE(report.find("object already defined"), std::string::npos) << report;
  // alpha is still without address, and the code refers to it.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Merge_Link("out.kobj"), -184);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "linker error L001 -- external symbol 'alpha' not defined\n");
  EXPECT_FALSE(Exists("out.kobj"));
}

// The symbol that stopped the link is named afterwards, cut to fit; a link
// that succeeded or did not run names none.
TEST_F(ExportsTest, TheUndefinedSymbolThatStoppedTheLinkIsNamed) {
  char buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(Merge_GetUndefinedSymbol(buffer, sizeof buffer), 0);  // no compilation
  EXPECT_STREQ(buffer, "");
  Write("a.c", kGood);
  ASSERT_EQ(Compile_Init(1), 0);
  ASSERT_EQ(Compile_File("a.c"), 0);
  ASSERT_EQ(Merge_Start(), 0);
  ASSERT_EQ(Merge_Link("out.kobj"), 0);
  EXPECT_EQ(Merge_GetUndefinedSymbol(buffer, sizeof buffer), 0);
  ASSERT_EQ(Compile_Exit(), 0);

  Write("far.c", "extern char tone_table[];\nvoid __crtStartup(void) { tone_table[0]; }\n");
  ASSERT_EQ(Compile_Init(1), 0);
  ASSERT_EQ(Compile_File("far.c"), 0);
  ASSERT_EQ(Merge_Start(), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Merge_Link("out.kobj"), -184);
  testing::internal::GetCapturedStderr();
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(Merge_GetUndefinedSymbol(buffer, 0), 0);
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(Merge_GetUndefinedSymbol(buffer, 5), 1);
  EXPECT_STREQ(buffer, "tone");
  EXPECT_EQ(Merge_GetUndefinedSymbol(buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "tone_table");
}

TEST_F(ExportsTest, ImageFileThatCannotBeCreatedOrWritten) {
  Write("a.c", kGood);
  std::filesystem::create_directory("folder");
  struct Case {
    const char* path;
    int result;
    const char* message;
  };
  for (const Case& c :
       {Case{"folder", -192, "cannot create file: folder: Is a directory\n"},
        Case{"missing/out.kobj", -192,
             "cannot create file: missing/out.kobj: No such file or directory\n"},
        Case{"/dev/full", -197, "cannot write file: /dev/full: No space left on device\n"}}) {
    ASSERT_EQ(Compile_Init(1), 0);
    ASSERT_EQ(Compile_File("a.c"), 0);
    ASSERT_EQ(Merge_Start(), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Merge_Link(c.path), c.result) << c.path;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(Compile_Exit(), 0);
  }
}

// A write that fails half-way (here: the file size limit, as on a full disk)
// leaves the image of the build before.
TEST_F(ExportsTest, FailedImageWriteKeepsTheImageFromBefore) {
  Write("a.c", kGood);
  Write("out.kobj", "old image");
  ASSERT_EQ(Compile_Init(1), 0);
  ASSERT_EQ(Compile_File("a.c"), 0);
  ASSERT_EQ(Merge_Start(), 0);
  signal(SIGXFSZ, SIG_IGN);
  rlimit saved, small;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  small = saved;
  small.rlim_cur = 4;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int result = Merge_Link("out.kobj");  // its message goes out under the limit too
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(result, -197);
  EXPECT_EQ(Compile_Exit(), 0);
  EXPECT_EQ(Read("out.kobj"), "old image");
}

}  // namespace
}  // namespace Keelo
