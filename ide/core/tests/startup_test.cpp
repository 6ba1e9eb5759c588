#include "ide/core/startup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "ide/core/toolkit_folders.h"

namespace obrenta {
namespace {

TEST(Startup, PackedVersion) {
  EXPECT_EQ(PackVersion(2, 3, 4, 5), 0x02030405u);
  EXPECT_EQ(PackVersion(0x1FF, 0, 0x100, 1), 0xFF000001u);  // low bytes only
}

TEST(Startup, VersionCheck) {
  const uint32_t version = PackVersion(2, 3, 4, 5);
  {
    CMemorySettings settings;  // first plain start
    auto r = CheckSetupVersion(settings, version, false);
    EXPECT_TRUE(r.resetWorkspace);
    EXPECT_TRUE(r.showWelcome);
    EXPECT_EQ(static_cast<uint32_t>(settings.GetInt("Setup", "Version", 0)), version);
    auto again = CheckSetupVersion(settings, version, false);  // same version: nothing
    EXPECT_FALSE(again.resetWorkspace);
    EXPECT_FALSE(again.showWelcome);
  }
  {
    CMemorySettings settings;  // first start after an update opens a project
    settings.SetInt("Setup", "Version", static_cast<int>(PackVersion(2, 3, 4, 4)));
    auto r = CheckSetupVersion(settings, version, true);
    EXPECT_TRUE(r.resetWorkspace);
    EXPECT_FALSE(r.showWelcome);
    EXPECT_EQ(static_cast<uint32_t>(settings.GetInt("Setup", "Version", 0)),
              PackVersion(2, 3, 4, 4));
    EXPECT_TRUE(CheckSetupVersion(settings, version, false).showWelcome);  // the next plain start
  }
  {
    CMemorySettings settings;  // a version with the top bit set survives the round trip
    CheckSetupVersion(settings, 0xFF000001u, false);
    EXPECT_FALSE(CheckSetupVersion(settings, 0xFF000001u, false).resetWorkspace);
  }
}

TEST(Startup, UserToolCommands) {
  EXPECT_EQ(Tonewright4Command("/opt/tw4"),
            "/opt/tw4Tonewright4.exe");  // no separator added
  EXPECT_EQ(Tonewright4Command(""), "Tonewright4.exe");
  EXPECT_EQ(K2srCommand("\"C:/K2SR/k2sr.exe\" \"%1\""), "C:/K2SR/k2sr.exe");
  EXPECT_EQ(K2srCommand("other.exe %1"), "k2sr.exe");
  EXPECT_EQ(K2srCommand(""), "k2sr.exe");
}

TEST(ToolkitFolders, EnvironmentOverridesTheProgramsPlace) {
  const char* old = getenv("PELMORA_TOOLKIT");
  std::string saved = old ? old : "";
  setenv("PELMORA_TOOLKIT", "/opt/pelmora/", 1);
  EXPECT_EQ(GetToolkitFolder(), "/opt/pelmora");
  auto folders = GetToolchainFolders();
  EXPECT_EQ(folders.toolchain, "/opt/pelmora/Toolchain/");
  EXPECT_EQ(folders.addons, "/opt/pelmora/IDE/Addons/");
  unsetenv("PELMORA_TOOLKIT");
  // The test program lives in tests/ of the build folder: the folder above it.
  EXPECT_EQ(GetToolkitFolder(), std::string(PELMORA_BINARY_DIR));
  EXPECT_EQ(ToolchainFoldersFor("").toolchain, "");
  EXPECT_EQ(ToolchainFoldersFor("/").toolchain, "/Toolchain/");
  if (old) setenv("PELMORA_TOOLKIT", saved.c_str(), 1);
}

}  // namespace
}  // namespace obrenta
