/*
 * Reads the version records inside built programs and libraries and checks them against the
 * toolkit's version. ToolchainInfoRows covers a whole folder at a time, while CFileVersionInfo
 * opens one file by its path and answers for its strings and fixed numbers. The folders and the
 * expected version come in as macros, so the files have to be built before these tests run.
 */
#include "ide/core/toolchain_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "ide/core/file_version_info.h"
#include "ide/core/tests/test_support.h"

namespace obrenta::testing {
namespace {

// Every program and library the toolkit builds into its toolchain folder
// carries its version record, read without running the file.
TEST(ToolchainInfoTest, EveryToolchainFileHasANameAndAVersion) {
  std::vector<ToolchainInfoRow> rows = ToolchainInfoRows(PELMORA_TOOLCHAIN_DIR "/");
  std::set<std::string> files;
  for (const ToolchainInfoRow& row : rows) {
    files.insert(std::filesystem::path(row.path).filename().string());
    EXPECT_FALSE(row.name.empty()) << row.path;
    // Version zero is what a file without a record shows, so a failure here points to a missing
    // record rather than an outdated one.
    EXPECT_NE(row.version, "0.0.0 (0)") << row.path;
    EXPECT_EQ(row.version, OBRENTA_TOOLKIT_VERSION) << row.path;
  }
  // The set forgets order and repeats. The row count below catches a file listed twice, and its
  // ASSERT ends the test before rows[3] could be read past the end.
  EXPECT_EQ(files, (std::set<std::string>{"Drovin", "Keelo", "Quarlet", "libEmbrith.so",
                                          "libGastrel.so", "libTolvane.so"}));
  // Programs first, then libraries, each sorted.
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_TRUE(rows[0].path.ends_with("/Drovin"));
  EXPECT_TRUE(rows[3].path.ends_with("/libEmbrith.so"));
}

TEST(ToolchainInfoTest, RecordNamesTheFileAndTheProduct) {
  CFileVersionInfo info;
  ASSERT_TRUE(info.Create(PELMORA_TOOLCHAIN_DIR "/libTolvane.so"));
  EXPECT_EQ(info.GetFileDescription(), "Pelmora compiler and linker");
  EXPECT_EQ(info.GetString(CFileVersionInfo::kOriginalFileName), "libTolvane.so");
  EXPECT_EQ(info.GetString(CFileVersionInfo::kProductName), "Pelmora Toolkit");
  EXPECT_EQ(info.GetString(CFileVersionInfo::kCompanyName), "Brevane srl");
  EXPECT_EQ(FormatVersion(info.Fixed().productVersionMS, info.Fixed().productVersionLS),
            OBRENTA_TOOLKIT_VERSION);
}

// The resource tools' stand-ins carry their records too.
TEST(ToolchainInfoTest, ResourceToolsHaveTheirRecords) {
  for (const char* tool : {"mkmco.exe", "mkexe.exe"}) {
    CFileVersionInfo info;
    ASSERT_TRUE(info.Create(std::string(PELMORA_BINARY_DIR "/Sonaveth/bin/") + tool)) << tool;
    EXPECT_EQ(info.GetString(CFileVersionInfo::kOriginalFileName), tool);
    EXPECT_EQ(info.FormatFileVersion(), OBRENTA_TOOLKIT_VERSION);
  }
}

// A file without a record: an empty name and version 0.0.0 (0).
TEST(ToolchainInfoTest, FileWithoutARecordShowsNoNameAndVersionZero) {
  // parent_path drops the last slash; it is put back so that the row paths can equal the full path
  // in the macro.
  std::string folder = std::filesystem::path(OBRENTA_FAKE_TOOL).parent_path().string() + "/";
  bool found = false;
  for (const ToolchainInfoRow& row : ToolchainInfoRows(folder)) {
    if (row.path != OBRENTA_FAKE_TOOL) continue;
    found = true;
    EXPECT_EQ(row.name, "");
    EXPECT_EQ(row.version, "0.0.0 (0)");
  }
  // Without this flag the test would pass when the file is not listed at all.
  EXPECT_TRUE(found);
  CFileVersionInfo info;
  EXPECT_FALSE(info.Create(OBRENTA_FAKE_TOOL));
  EXPECT_EQ(info.FormatFileVersion(), "0.0.0 (0)");
}

}  // namespace
}  // namespace obrenta::testing
