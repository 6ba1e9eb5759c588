/*
 * Runs CFileGlob against a small tree of real files and compares both the result code and the
 * collected names, in order. The fixture makes the tree and enters it, so that patterns and names
 * stay relative, and returns to the old working folder afterwards. The tests cover matching, the
 * order across several Add calls, names taken literally, and what the flags and the length limit
 * change.
 */
#include "driver/file_glob.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scratch_folder.h"

namespace {

using namespace driver;

class FileGlobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.Path().empty());
    for (const char* name :
         {"src/b.c", "src/a.c", "src/C.c", "src/x.h", "src/sub/y.c", "src/[1].c"})
      dir_.Write(name, "");
    ASSERT_EQ(chdir(dir_.Path().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(old_.c_str()), 0); }

  std::vector<std::string> Collected(const CFileGlob& glob) {
    std::vector<std::string> names;
    for (int i = 0; i < glob.Count(); ++i) names.push_back(glob.File(i));
    return names;
  }

  // Read while the fixture is constructed, before SetUp changes the working folder; TearDown needs
  // it to leave the scratch folder before dir_ is destroyed.
  std::string old_ = std::filesystem::current_path().string();
  ScratchFolder dir_;
};

using Names = std::vector<std::string>;

TEST_F(FileGlobTest, DriverPatterns) {
  struct Case {
    const char* pattern;
    int result;
    Names names;
  } const cases[] = {
      {"src/*.c", kGlobOk, {"src/[1].c", "src/a.c", "src/b.c", "src/C.c"}},  // letter case ignored
      {"src/?.h", kGlobOk, {"src/x.h"}},
      {"src/[1].c", kGlobOk, {"src/[1].c"}},
      {"src/[1]*", kGlobOk, {"src/[1].c"}},  // brackets are no wildcards
      {"nomatch*.c", kGlobNoMatch, {"nomatch*.c"}},
      {"missing.c", kGlobOk, {"missing.c"}},
      {"nofolder/*.c", kGlobSearchFailed, {}},
      {"src/*", kGlobOk, {"src/[1].c", "src/a.c", "src/b.c", "src/C.c", "src/sub", "src/x.h"}},
  };
  for (const auto& c : cases) {
    // A fresh glob for each case, since names pile up over calls. With kGlobKeepNoMatch an
    // unmatched pattern is still listed but reports kGlobNoMatch, while a missing plain name
    // reports kGlobOk.
    CFileGlob glob(kGlobKeepNoMatch | kGlobNoDotFolders);
    EXPECT_EQ(glob.Add(c.pattern), c.result) << c.pattern;
    EXPECT_EQ(Collected(glob), c.names) << c.pattern;
  }
}

TEST_F(FileGlobTest, NamesKeepTheOrderOfThePatterns) {
  CFileGlob glob(kGlobKeepNoMatch | kGlobNoDotFolders);
  EXPECT_EQ(glob.Add("src/x.h"), kGlobOk);
  EXPECT_EQ(glob.Add("src/?.c"), kGlobOk);
  EXPECT_EQ(glob.Add("main.c"), kGlobOk);
  EXPECT_EQ(Collected(glob), (Names{"src/x.h", "src/a.c", "src/b.c", "src/C.c", "main.c"}));
  // Five names are held, at 0 to 4, so index 5 is the first past the end and gives null.
  EXPECT_EQ(glob.File(5), nullptr);

  // kGlobSortAll sorts across the calls: src/x.h, added first, comes out last.
  CFileGlob all(kGlobSortAll | kGlobNoDotFolders);
  EXPECT_EQ(all.Add("src/x.h"), kGlobOk);
  EXPECT_EQ(all.Add("src/?.c"), kGlobOk);
  EXPECT_EQ(Collected(all), (Names{"src/a.c", "src/b.c", "src/C.c", "src/x.h"}));
}

// A name added as a name is never a pattern: it does not match other files.
TEST_F(FileGlobTest, NamesAreNoPatterns) {
  dir_.Write("src/*.c", "");
  CFileGlob glob(kGlobKeepNoMatch | kGlobNoDotFolders);
  EXPECT_EQ(glob.AddName("src/*.c"), kGlobOk);
  EXPECT_EQ(glob.AddName("src/?.h"), kGlobOk);  // kept though it does not exist
  EXPECT_EQ(Collected(glob), (Names{"src/*.c", "src/?.h"}));
}

TEST_F(FileGlobTest, FlagsAndLimits) {
  CFileGlob dots(0);
  EXPECT_EQ(dots.Add("src/sub/*"), kGlobOk);
  EXPECT_EQ(Collected(dots), (Names{"src/sub/.", "src/sub/..", "src/sub/y.c"}));

  CFileGlob folders(kGlobFoldersOnly | kGlobNoDotFolders | kGlobMarkFolders);
  EXPECT_EQ(folders.Add("src/*"), kGlobOk);
  EXPECT_EQ(Collected(folders), Names{"src/sub/"});

  CFileGlob strict(0);
  EXPECT_EQ(strict.Add("missing.c"), kGlobNoMatch);
  EXPECT_EQ(strict.Add("nomatch*.c"), kGlobNoMatch);
  EXPECT_EQ(strict.Count(), 0);

  // Only a pattern has a longest text; a name is as long as the system lets it be.
  CFileGlob glob(kGlobKeepNoMatch);
  const std::string longName = std::string(4000, 'a');
  EXPECT_EQ(glob.Add(longName.c_str()), kGlobOk);
  EXPECT_EQ(glob.AddName((longName + "*").c_str()), kGlobOk);
  // The star counts towards the length: 258 letters and a star make 259 characters, still accepted
  // and kept as unmatched; one more is refused and adds no name.
  EXPECT_EQ(glob.Add((std::string(258, 'a') + "*").c_str()), kGlobNoMatch);
  EXPECT_EQ(glob.Add((std::string(259, 'a') + "*").c_str()), kGlobNameTooLong);
  EXPECT_EQ(Collected(glob), (Names{longName, longName + "*", std::string(258, 'a') + "*"}));
}

}  // namespace
