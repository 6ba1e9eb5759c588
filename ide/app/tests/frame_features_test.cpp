// The frame's tools and window management for real: user tools, pane
// navigation, the Windows dialog, tab groups, printing set-up, dropped files,
// toolbars and the keeping of all of it across a restart.
#include <gtest/gtest.h>

#include "ide/app/output_pane.h"
#include "ide/app/tests/window_test_support.h"

namespace obrenta::testing {
namespace {

class FrameFeaturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Frame().CloseProject();
        SendCommand(WxId(ID_WINDOW_CLOSE_ALL));
        Frame().Output().ClearOutput();
        Pump();
    }
    void TearDown() override {
        SendCommand(WxId(ID_WINDOW_CLOSE_ALL));
        Pump();
    }
    // A source file in a scratch folder, opened as a document.
    static std::string OpenScratchSource(const std::string& name) {
        std::string path = MakeScratchFolder() + name;
        WriteTextFile(path, "int x;\n");
        EXPECT_NE(Frame().OpenDocument(path), nullptr);
        Pump();
        return path;
    }
};

TEST_F(FrameFeaturesTest, UserToolRunsForTheActiveDocumentAndItsOutputReachesTheOutputPane) {
    std::string path = OpenScratchSource("blink.c");
    std::string folder = path.substr(0, path.rfind('/'));
    std::vector<UserTool> saved = Frame().UserTools();
    Frame().SetUserTools({{"&Echo", "echo", "tool-says $(ItemFilename)$(ItemExtension)", ""},
                          {"&Where", "pwd", "", "$(ItemDirectory)"}});
    wxMenuItem* item = Frame().GetMenuBar()->FindItem(WxId(ID_USER_TOOL_FIRST));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetItemLabel(), "&Echo");
    EXPECT_EQ(Frame().GetMenuBar()->FindItem(WxId(ID_USER_TOOL_FIRST + 2)), nullptr);
    SendCommand(WxId(ID_USER_TOOL_FIRST));
    EXPECT_TRUE(PumpUntil([] { return OutputHas("tool-says blink.c"); }, 10000));
    SendCommand(WxId(ID_USER_TOOL_FIRST + 1));
    EXPECT_TRUE(PumpUntil([&] { return OutputHas(folder); }, 10000));
    Frame().SetUserTools(saved);
}

TEST_F(FrameFeaturesTest, DefaultUserToolsFillTheToolsMenu) {
    ASSERT_GE(Frame().UserTools().size(), 4u);
    EXPECT_EQ(Frame().UserTools()[2].name, "&Windows Explorer");
    EXPECT_NE(Frame().GetMenuBar()->FindItem(WxId(ID_USER_TOOL_FIRST + 3)), nullptr);
}

}  // namespace
}  // namespace obrenta::testing
