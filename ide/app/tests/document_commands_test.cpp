// The commands of the active document without and with a document, the
// question to save one, and the windows that list or preview documents.
#include <filesystem>

#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/print.h>

#include "ide/app/editor_view.h"
#include "ide/app/tests/window_test_support.h"
#include "ide/app/windows_dialog.h"

namespace obrenta::testing {
namespace {

class DocumentCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { CloseProjectAndDocuments(); }
  void TearDown() override { CloseProjectAndDocuments(); }
  static CSourceEditorView* OpenSource(const std::string& path) {
    WriteTextFile(path, "int x;\n");
    wxDocument* document = Frame().OpenDocument(path);
    Pump();
    return document ? dynamic_cast<CSourceEditorView*>(document->GetFirstView()) : nullptr;
  }
};

// Close, Save, Save As, Print, Print Preview and Open Containing Folder.
const int kDocumentCommands[] = {ID_DOCUMENT_CLOSE,         ID_FILE_SAVE,
                                 ID_DOCUMENT_SAVE_AS,       ID_DOCUMENT_PRINT,
                                 ID_DOCUMENT_PRINT_PREVIEW, ID_OPEN_CONTAINING_FOLDER};

bool ToolbarButtonEnabled(int command) {
  Pump(100);  // toolbars update their buttons when idle
  wxAuiToolBar* bar = Frame().ToolbarWindow(ID_TOOLBAR_STANDARD);
  return bar && bar->GetToolEnabled(WxId(command));
}

TEST_F(DocumentCommandsTest, DocumentCommandsWaitForADocument) {
  for (int id : kDocumentCommands) EXPECT_FALSE(IsEnabled(WxId(id))) << id;
  EXPECT_FALSE(ToolbarButtonEnabled(ID_FILE_SAVE));
  EXPECT_FALSE(ToolbarButtonEnabled(ID_DOCUMENT_PRINT));
  // A project alone changes nothing.
  Frame().NewProject();
  for (int id : kDocumentCommands) EXPECT_FALSE(IsEnabled(WxId(id))) << id;

  CSourceEditorView* view = OpenSource(MakeScratchFolder() + "open.c");
  ASSERT_NE(view, nullptr);
  for (int id : kDocumentCommands) EXPECT_EQ(IsEnabled(WxId(id)), id != ID_FILE_SAVE) << id;
  EXPECT_TRUE(ToolbarButtonEnabled(ID_DOCUMENT_PRINT));
  view->GetCtrl()->AppendText("int y;\n");
  EXPECT_TRUE(IsEnabled(WxId(ID_FILE_SAVE)));
  EXPECT_TRUE(ToolbarButtonEnabled(ID_FILE_SAVE));
}

// Each new document is the active one as it is shown, the second one too
// (its window is made active before the document classes listen to it), so
// the caption names it and its commands are enabled.
TEST_F(DocumentCommandsTest, EveryNewDocumentIsTheActiveOne) {
  wxDocument* first = wxGetApp().NewSourceDocument();
  ASSERT_NE(first, nullptr);
  Frame().NewProject();
  wxDocument* second = wxGetApp().NewSourceDocument();
  ASSERT_NE(second, nullptr);
  Pump();
  EXPECT_EQ(Frame().GetDocumentManager()->GetCurrentDocument(), second);
  auto* view = dynamic_cast<CSourceEditorView*>(second->GetFirstView());
  ASSERT_NE(view, nullptr);
  view->GetCtrl()->AddText("second");
  Pump();
  EXPECT_EQ(Frame().CaptionText(), "Pelmora IDE - " + second->GetUserReadableName());
  for (int id : {ID_FILE_SAVE, ID_DOCUMENT_SAVE_AS, ID_DOCUMENT_CLOSE, ID_DOCUMENT_PRINT})
    EXPECT_TRUE(IsEnabled(WxId(id))) << id;
  EXPECT_TRUE(ToolbarButtonEnabled(ID_FILE_SAVE));
}

// The question whether to save a modified document is the program's own
// message box (titled with the program's name) and names the document;
// Cancel keeps it open.
TEST_F(DocumentCommandsTest, SaveQuestionNamesTheDocument) {
  CSourceEditorView* view = OpenSource(MakeScratchFolder() + "asked.c");
  ASSERT_NE(view, nullptr);
  view->GetCtrl()->AppendText("int changed;\n");
  Answers answers(wxCANCEL);
  SendCommand(WxId(ID_DOCUMENT_CLOSE));
  EXPECT_EQ(answers.told, std::vector<std::string>{"Do you want to save changes to asked.c?"});
  EXPECT_EQ(Frame().GetDocumentManager()->GetDocuments().GetCount(), 1u);  // Cancel kept it
  view->GetCtrl()->SetSavePoint();
}

// Files of one folder differ in their names, which the list shows first and whole.
TEST_F(DocumentCommandsTest, WindowsDialogTellsFilesOfOneFolderApart) {
  std::string folder = MakeScratchFolder() + "a-folder-with-a-rather-long-name/sources/";
  std::filesystem::create_directories(folder);
  ASSERT_NE(OpenSource(folder + "counter.c"), nullptr);
  ASSERT_NE(OpenSource(folder + "counter.h"), nullptr);
  CWindowsDlg dialog(&Frame(), *Frame().GetDocumentManager());
  ASSERT_EQ(dialog.m_wndList->GetCount(), 2u);
  int screen = wxDisplay(wxDisplay::GetFromWindow(&Frame())).GetClientArea().width;
  for (unsigned i = 0; i < 2; ++i) {
    wxString entry = dialog.m_wndList->GetString(i);
    EXPECT_TRUE(entry.StartsWith(i == 0 ? "counter.c" : "counter.h")) << entry;
    EXPECT_TRUE(entry.Contains(wxString::FromUTF8(folder + (i == 0 ? "counter.c" : "counter.h"))))
        << entry;
    int text = dialog.m_wndList->GetTextExtent(entry).x;
    if (text + 100 < screen) { EXPECT_GE(dialog.m_wndList->GetClientSize().x, text) << entry; }
  }
}

// The preview opens over the main window and whole on the screen, even when
// the main window reaches below it.
TEST_F(DocumentCommandsTest, PrintPreviewOpensWholeOnTheScreen) {
  ASSERT_NE(OpenSource(MakeScratchFolder() + "preview.c"), nullptr);
  wxRect screen = wxDisplay(wxDisplay::GetFromWindow(&Frame())).GetClientArea();
  wxRect placed = Frame().GetRect();
  Frame().SetSize(screen.x + 20, screen.y + screen.height - 150, 500, 400);
  Pump(200);
  SendCommand(WxId(ID_DOCUMENT_PRINT_PREVIEW));
  wxPreviewFrame* preview = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] {
        for (wxWindow* window : wxTopLevelWindows)
          if (auto* frame = dynamic_cast<wxPreviewFrame*>(window); frame && frame->IsShown())
            preview = frame;
        return preview != nullptr;
      },
      10000));
  Pump(300);
  wxRect shown = preview->GetScreenRect();
  EXPECT_TRUE(screen.Contains(shown))
      << shown.x << "," << shown.y << " " << shown.width << "x" << shown.height;
  // Over the main window, moved up onto the screen as far as need be.
  wxRect main = Frame().GetScreenRect();
  EXPECT_TRUE(shown.Intersects(main));
  EXPECT_EQ(shown.x, main.x);
  EXPECT_EQ(shown.height, main.height);
  preview->Close(true);
  Pump(200);
  Frame().SetSize(placed);
  Pump(200);
}

}  // namespace
}  // namespace obrenta::testing
