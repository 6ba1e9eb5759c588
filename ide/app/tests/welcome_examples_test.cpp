// Examples opened from the Welcome dialog where the toolkit is installed for
// every user: the folder of the examples cannot be written, so the example
// opens from the user's own copy, made at the first open.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "ide/app/dialogs.h"
#include "ide/app/tests/window_test_support.h"
#include "platform/user_files.h"

namespace obrenta::testing {
namespace {

namespace fs = std::filesystem;

// A toolkit folder whose examples the user may read but not change; the
// environment takes its examples from it while the object lives.
class ReadOnlyToolkit {
 public:
  ReadOnlyToolkit() : m_folder(MakeScratchFolder() + "toolkit") {
    std::string example = m_folder + "/Pelmora Examples/Beep/";
    fs::create_directories(example);
    WriteTextFile(example + "Beep.kprj",
                  "[Obrenta]\r\nVersion=0x0100\r\n[Source Files]\r\nFile0=Beep.c\r\n");
    WriteTextFile(example + "Beep.c", "// Purpose: beeps once\nvoid main(void) {}\n");
    SetRights(fs::perms(0555), fs::perms(0444));
    m_saved = std::getenv("PELMORA_TOOLKIT");
    ::setenv("PELMORA_TOOLKIT", m_folder.c_str(), 1);
  }
  ~ReadOnlyToolkit() {
    ::setenv("PELMORA_TOOLKIT", m_saved.c_str(), 1);
    SetRights(fs::perms(0755), fs::perms(0644));
  }
  std::string Project() const { return m_folder + "/Pelmora Examples/Beep/Beep.kprj"; }

 private:
  void SetRights(fs::perms folders, fs::perms files) {
    for (const auto& entry : fs::recursive_directory_iterator(m_folder))
      fs::permissions(entry.path(), entry.is_directory() ? folders : files);
  }
  std::string m_folder;
  std::string m_saved;
};

class WelcomeExamplesTest : public ::testing::Test {
 protected:
  void SetUp() override { CloseProjectAndDocuments(); }
  void TearDown() override {
    CloseProjectAndDocuments();
    EXPECT_TRUE(WaitForToolRunsToEnd());
    fs::remove_all(UserCopies());
  }
  static std::string UserCopies() {
    std::string home = std::getenv("HOME");
    if (home.ends_with('/')) home.pop_back();
    return home + "/Pelmora Examples";
  }
};

// Chooses the example in the Welcome dialog, as the Open button does.
void OpenExampleFromWelcome(const std::string& name) {
  Frame().CallAfter([name] {
    for (wxWindow* window : wxTopLevelWindows)
      if (auto* welcome = dynamic_cast<CWelcomeDlg*>(window)) {
        long item = welcome->m_wndList->FindItem(-1, wxString::FromUTF8(name));
        welcome->m_wndList->SetItemState(item, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                         wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        wxCommandEvent open(wxEVT_BUTTON, wxID_OK);
        welcome->ProcessWindowEvent(open);
      }
  });
  SendCommand(WxId(ID_HELP_WELCOME));
  Pump();
}

TEST_F(WelcomeExamplesTest, ReadOnlyExampleOpensFromTheUsersCopyMadeOnce) {
  ReadOnlyToolkit toolkit;
  std::string copy = UserCopies() + "/Beep/";
  OpenExampleFromWelcome("Beep");
  ASSERT_NE(Frame().GetProject(), nullptr);
  EXPECT_EQ(Frame().GetProject()->PathName(), copy + "Beep.kprj");
  std::string source;
  EXPECT_TRUE(pelmora::ReadFileWhole(copy + "Beep.c", source));
  EXPECT_EQ(source, "// Purpose: beeps once\nvoid main(void) {}\n");
  // The user works on the copy; the next open takes it as it is.
  ASSERT_TRUE(pelmora::ReplaceFileWhole(copy + "Beep.c", "void main(void) { beep(); }\n"));
  Frame().CloseProject();
  OpenExampleFromWelcome("Beep");
  ASSERT_NE(Frame().GetProject(), nullptr);
  EXPECT_EQ(Frame().GetProject()->PathName(), copy + "Beep.kprj");
  EXPECT_TRUE(pelmora::ReadFileWhole(copy + "Beep.c", source));
  EXPECT_EQ(source, "void main(void) { beep(); }\n");
}

TEST_F(WelcomeExamplesTest, WritableExampleOpensWhereItIs) {
  std::string installed = PELMORA_BINARY_DIR "/Pelmora Examples/HelloLeds/HelloLeds.kprj";
  OpenExampleFromWelcome("HelloLeds");
  ASSERT_NE(Frame().GetProject(), nullptr);
  EXPECT_EQ(Frame().GetProject()->PathName(), installed);
  EXPECT_FALSE(fs::exists(UserCopies()));
}

}  // namespace
}  // namespace obrenta::testing
