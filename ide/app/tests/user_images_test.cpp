// The user's button images: with "UserImages.bmp" beside the program the
// Customize dialog gives a button one of its images, the toolbar shows it and
// a new run keeps it; without the file nothing changes; a file that cannot be
// used is named with its reason.
#include <filesystem>

#include <gtest/gtest.h>
#include <wx/image.h>

#include "ide/app/customize_dialog.h"
#include "ide/app/tests/window_test_support.h"
#include "platform/user_files.h"

namespace obrenta::testing {
namespace {

const wxColour kFirst(200, 30, 30), kSecond(20, 40, 220);

// A strip of two images of one colour each, as an image editor saves it.
std::string WriteImageStrip(const std::string& folder) {
  wxImage strip(32, 16);
  for (int x = 0; x < 32; ++x)
    for (int y = 0; y < 16; ++y) {
      const wxColour& colour = x < 16 ? kFirst : kSecond;
      strip.SetRGB(x, y, colour.Red(), colour.Green(), colour.Blue());
    }
  std::string path = folder + "UserImages.bmp";
  EXPECT_TRUE(strip.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_BMP));
  return path;
}

// The colour in the middle of the New button of the Standard toolbar.
wxColour NewButtonColour() {
  wxAuiToolBar* bar = Frame().ToolbarWindow(ID_TOOLBAR_STANDARD);
  wxAuiToolBarItem* item = bar ? bar->FindTool(WxId(ID_FILE_NEW)) : nullptr;
  if (!item) return wxNullColour;
  wxImage image = item->GetBitmapFor(bar).ConvertToImage();
  return wxColour(image.GetRed(8, 8), image.GetGreen(8, 8), image.GetBlue(8, 8));
}

// Starts the frame again with the user images of the file (none: missing).
void RestartWithUserImages(const std::string& path) {
  wxGetApp().m_strUserImagesPath = path;
  RestartFrame();
}

class UserImagesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Frame().m_customizeHook = nullptr;
    Customization plain = Frame().GetCustomization();
    plain.userImages.clear();
    Frame().ApplyCustomization(plain);
    RestartWithUserImages(MakeScratchFolder() + "none.bmp");
  }
  // Runs the Customize dialog with the Standard toolbar as its target.
  static void Customize(const std::function<void(CCustomizeDlg&)>& use) {
    Frame().m_customizeHook = [&use](CCustomizeDlg& dialog) {
      EXPECT_TRUE(dialog.SelectTargetToolbar(ID_TOOLBAR_STANDARD));
      use(dialog);
    };
    SendCommand(WxId(ID_VIEW_CUSTOMIZE));
    Frame().m_customizeHook = nullptr;
    Pump();
  }
};

TEST_F(UserImagesTest, ButtonKeepsTheUserImageGivenInCustomizeAcrossARestart) {
  std::string images = WriteImageStrip(MakeScratchFolder());
  RestartWithUserImages(images);
  ASSERT_EQ(Frame().UserImages().images.size(), 2u);
  wxColour own = NewButtonColour();
  Customize([](CCustomizeDlg& dialog) {
    ASSERT_NE(dialog.m_wndButtonImage, nullptr);
    EXPECT_EQ(dialog.m_wndButtonImage->GetCount(), 3u);  // its own image and the two
    EXPECT_FALSE(dialog.m_wndButtonImage->IsEnabled());  // no button chosen yet
    ASSERT_TRUE(dialog.SelectToolbarButton(0));          // New
    EXPECT_TRUE(dialog.m_wndButtonImage->IsEnabled());
    dialog.m_wndButtonImage->SetSelection(2);
    wxCommandEvent chosen(wxEVT_COMBOBOX, dialog.m_wndButtonImage->GetId());
    chosen.SetInt(2);
    chosen.SetEventObject(dialog.m_wndButtonImage);
    dialog.m_wndButtonImage->ProcessWindowEvent(chosen);
  });
  EXPECT_EQ(NewButtonColour(), kSecond);
  std::string settings;
  ASSERT_TRUE(pelmora::ReadFileWhole(wxGetApp().Settings().Path(), settings));
  EXPECT_NE(settings.find("UserImages=57600:1"), std::string::npos);  // written for the next run

  RestartWithUserImages(images);
  EXPECT_EQ(NewButtonColour(), kSecond);
  Customize([](CCustomizeDlg& dialog) {
    ASSERT_TRUE(dialog.SelectToolbarButton(0));
    EXPECT_EQ(dialog.m_wndButtonImage->GetSelection(), 2);
    EXPECT_TRUE(dialog.GiveSelectedButtonImage(-1));  // its own image again
    EXPECT_FALSE(dialog.GiveSelectedButtonImage(2));  // there is no third image
  });
  EXPECT_EQ(NewButtonColour(), own);
}

TEST_F(UserImagesTest, WithoutTheFileNothingChanges) {
  RestartWithUserImages(WriteImageStrip(MakeScratchFolder()));
  wxColour own = NewButtonColour();
  Customize([](CCustomizeDlg& dialog) {
    ASSERT_TRUE(dialog.SelectToolbarButton(0));
    EXPECT_TRUE(dialog.GiveSelectedButtonImage(0));
  });
  ASSERT_EQ(NewButtonColour(), kFirst);

  RestartWithUserImages(MakeScratchFolder() + "UserImages.bmp");
  EXPECT_TRUE(Frame().UserImages().images.empty());
  EXPECT_EQ(NewButtonColour(), own);
  Customize([](CCustomizeDlg& dialog) {
    EXPECT_EQ(dialog.m_wndButtonImage, nullptr);
    EXPECT_EQ(dialog.m_wndUserImagesError, nullptr);
    ASSERT_TRUE(dialog.SelectToolbarButton(0));
    EXPECT_FALSE(dialog.GiveSelectedButtonImage(0));
  });
}

TEST_F(UserImagesTest, UnusableFileIsNamedWithItsReasonInCustomize) {
  std::string folder = MakeScratchFolder();
  struct Case {
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"this is no bitmap", "not a Windows bitmap"},
      {std::string(819201, 'B'), "larger than 819200 bytes"},
      {"BM" + std::string(60, '\xFF'), "header"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(pelmora::ReplaceFileWhole(folder + "UserImages.bmp", c.bytes));
    RestartWithUserImages(folder + "UserImages.bmp");
    EXPECT_TRUE(Frame().UserImages().images.empty());
    Customize([&c](CCustomizeDlg& dialog) {
      EXPECT_EQ(dialog.m_wndButtonImage, nullptr);
      ASSERT_NE(dialog.m_wndUserImagesError, nullptr);
      EXPECT_TRUE(dialog.m_wndUserImagesError->GetLabel().Contains("UserImages.bmp"));
      EXPECT_TRUE(dialog.m_wndUserImagesError->GetLabel().Contains(c.reason))
          << dialog.m_wndUserImagesError->GetLabel();
    });
  }
}

}  // namespace
}  // namespace obrenta::testing
