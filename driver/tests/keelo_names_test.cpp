// Names are read as what they are, not by their shape: long names, the
// lines of hand-written response files, names that begin with a dot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelo_run.h"
#include "scratch_folder.h"

namespace {

using namespace keelo_test;

// A folder below the work folder whose full path is `length` bytes long,
// made of names that each fit the system's limit for one name.
std::string LongFolder(const std::string& work, size_t length) {
  std::string folder = work;
  while (folder.size() < length) {
    const size_t left = length - folder.size() - 1;  // one byte for the slash
    folder += "/" + std::string(left > 200 ? 100 : left, 'd');
  }
  return folder;
}

// A name taken as it stands (a source, a literal line of a response file,
// -o, -r) has no limit but the system's: the list of a build that reads a
// header in a 300-byte folder reads back through @list, and such a source
// compiles and builds. A pattern longer than the glob holds is refused,
// named.
TEST_F(KeeloTest, LongNamesAreTakenAsTheyStand) {
  const std::string folder = LongFolder(work_, 300);
  ASSERT_EQ(folder.size(), 300u);
  root_.Write(folder.substr(root_.Path().size() + 1) + "/h.h", "int fromHeader(void);\n");
  root_.Write("work/b.c", "#include \"h.h\"\nint main(void) { return 0; }\n");
  RunResult r = Keelo({"-I", folder, "-L", "deps.lst", "b.c"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string list = ReadFile(Work("deps.lst"));
  ASSERT_NE(list.find(folder + "/h.h\n"), std::string::npos) << list;
  r = Keelo({"-I", folder, "-L", "deps.lst", "@deps.lst"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(Work("deps.lst")), list);

  const std::string source = root_.Write(folder.substr(root_.Path().size() + 1) + "/long.c",
                                         "int main(void) { return 0; }\n");
  r = Keelo({"-c", source});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string module = root_.Write(folder.substr(root_.Path().size() + 1) + "/s.mco",
                                         "mco 1\nsegment SOUNDS const\npublic snd\ndata 01\nend\n");
  r = Keelo({"-o", folder + "/long.kobj", "-r", module, source});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(folder + "/long.bin"));
  EXPECT_TRUE(fs::is_regular_file(folder + "/long.hex"));

  const std::string pattern = LongFolder(work_, 258) + "/*";
  r = Keelo({"-c", pattern});
  EXPECT_EQ(r.status, 23);
  EXPECT_EQ(r.err,
            "Cannot expand '" + pattern + "': name too long\nError enumerating input files\n");
}

// Only a line just as the dependency list writes the literal form of a name
// is that one name: a hand-written line of two quoted names with a blank
// after them, as editors leave it, is two names.
TEST_F(KeeloTest, HandWrittenResponseLinesAreWords) {
  root_.Write("work/my file.c", "int main(void) { return 0; }\n");
  root_.Write("work/other file.c", "int other(void) { return 1; }\n");
  root_.Write("work/two.rsp", "\"my file.c\" \"other file.c\" \n");
  RunResult r = Keelo({"-v", "-c", "@two.rsp"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("-- preprocessing: 'my file.c'"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("-- preprocessing: 'other file.c'"), std::string::npos) << r.out;
}

// A dot that begins a name is no extension: the outputs derived from it keep
// the whole name, and a user's ".bin" or ".i" beside it is left alone.
TEST_F(KeeloTest, LeadingDotIsNoExtension) {
  root_.Write("work/.bin", "the user's .bin\n");
  root_.Write("work/.hex", "the user's .hex\n");
  root_.Write("work/.i", "the user's .i\n");
  root_.Write("work/.hello", kSum);
  RunResult r = Keelo({"-I", "src", "-o", ".build", "src/hello.c", "sum.c"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(Work(".build.bin")));
  EXPECT_TRUE(fs::is_regular_file(Work(".build.hex")));
  r = Keelo({"-p", "-I", "src", "-o", "y.kobj", "src/hello.c", ".hello"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(ReadFile(Work(".hello.i")).find("unsigned sum(unsigned n)"), std::string::npos);
  EXPECT_EQ(ReadFile(Work(".bin")), "the user's .bin\n");
  EXPECT_EQ(ReadFile(Work(".hex")), "the user's .hex\n");
  EXPECT_EQ(ReadFile(Work(".i")), "the user's .i\n");
}

}  // namespace
