/*
 * Tests that ReplaceWholeFile either puts the whole new text in place or leaves the folder as it
 * was. Each test works in a private folder and compares its full listing, so a leftover temporary
 * file shows up as an extra name.
 */
#include "ide/core/text_util.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>

#include "test_support.h"

namespace obrenta {
namespace {

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    return names;
}

mode_t Mode(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(ReplaceWholeFile, ReplacesKeepingRightsAndFollowingLinks) {
    testing::TempFolder dir;
    std::string path = dir.Write("settings.conf", "old");
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(ReplaceWholeFile(path, "new text"));
    EXPECT_EQ(dir.Read("settings.conf"), "new text");
    EXPECT_EQ(Mode(path), 0640u);

    std::filesystem::create_symlink(path, dir.path + "link.conf");
    ASSERT_TRUE(ReplaceWholeFile(dir.path + "link.conf", "through the link"));
    // Renaming a new file over the link's own path would have turned the link into a plain file.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path + "link.conf"));
    EXPECT_EQ(dir.Read("settings.conf"), "through the link");

    ASSERT_TRUE(ReplaceWholeFile(dir.path + "fresh.conf", ""));
    EXPECT_EQ(Entries(dir.path), (std::vector<std::string>{"fresh.conf", "link.conf", "settings.conf"}));
    EXPECT_FALSE(ReplaceWholeFile(dir.path + "missing/x.conf", "x"));
    // A folder is refused as the target, with its trailing slash and, below, without it.
    EXPECT_FALSE(ReplaceWholeFile(dir.path, "x"));
    EXPECT_FALSE(ReplaceWholeFile(dir.path.substr(0, dir.path.size() - 1), "x"));
}

// A write that fails half-way (here: the file size limit, as on a full disk)
// leaves the old file as it was and no stray file beside it.
TEST(ReplaceWholeFile, FailedWriteKeepsTheOldFile) {
    testing::TempFolder dir;
    std::string path = dir.Write("settings.conf", "the old settings");
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // The 16 old bytes fit in 64, the 4096 new ones don't. With SIGXFSZ ignored the write returns
    // an error instead of ending the process; the hard limit stays, so the soft one can be raised
    // again.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is checked only after the limit is restored, so that the limit can't affect the
    // test's own output.
    bool written = ReplaceWholeFile(path, std::string(4096, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(written);
    EXPECT_EQ(dir.Read("settings.conf"), "the old settings");
    EXPECT_EQ(Entries(dir.path), (std::vector<std::string>{"settings.conf"}));
}

}  // namespace
}  // namespace obrenta
