// The editor inside the running application: documents opened through the
// main frame get a set-up source editor, a modified mark and a faithful save.
#include "ide/app/editor_view.h"

#include <memory>

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/print.h>

#include "ide/app/editor_doc.h"
#include "ide/app/tests/window_test_support.h"
#include "ide/core/text_util.h"
#include "platform/user_files.h"

namespace obrenta {
namespace {

TEST(EditorViewTest, OpenedSourceIsMarkedWhileModifiedAndSavedByteForByte) {
  std::string folder = testing::MakeScratchFolder();
  std::string path = folder + "t.c";
  // A lone E9 byte isn't valid UTF-8, so the save must give back that one byte and not a two-byte
  // sequence.
  testing::WriteTextFile(path, "char c = '\xE9';\n");
  wxDocument* doc = TheMainFrame().OpenDocument(path);
  ASSERT_NE(doc, nullptr);
  auto* view = wxDynamicCast(doc->GetFirstView(), CSourceEditorView);
  ASSERT_NE(view, nullptr);
  CSourceEditorCtrl* ctrl = view->GetCtrl();
  EXPECT_EQ(ctrl->GetLexer(), wxSTC_LEX_CPP);
  // The text after the last line break counts as a line, even when it is empty.
  EXPECT_EQ(ctrl->GetLineCount(), 2);
  EXPECT_FALSE(doc->IsModified());

  ctrl->AppendText("int y;\n");
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(doc->GetUserReadableName(), "t.c*");

  ASSERT_TRUE(doc->Save());
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(doc->GetUserReadableName(), "t.c");
  std::string bytes;
  ASSERT_TRUE(pelmora::ReadFileWhole(path, bytes));
  EXPECT_EQ(bytes, "char c = '\xE9';\nint y;\n");
  doc->GetDocumentManager()->CloseDocument(doc, true);
  testing::Pump();
}

TEST(EditorViewTest, PrintoutSplitsTheTextIntoPages) {
  std::string folder = testing::MakeScratchFolder();
  std::string path = folder + "long.c";
  std::string text;
  // On a page 1123 pixels high, 300 lines would get under 4 pixels each, so the text can't fit on
  // one page.
  for (int i = 0; i < 300; ++i) text += "int v" + std::to_string(i) + ";\n";
  testing::WriteTextFile(path, text);
  wxDocument* doc = TheMainFrame().OpenDocument(path);
  ASSERT_NE(doc, nullptr);
  auto* view = wxDynamicCast(doc->GetFirstView(), CSourceEditorView);
  ASSERT_NE(view, nullptr);
  std::unique_ptr<wxPrintout> printout(view->OnCreatePrintout());
  ASSERT_NE(printout, nullptr);
  wxBitmap page(794, 1123);  // A4 at 96 dpi
  // A bitmap takes the printer's place, and the calls below do by hand what the print framework
  // does: sizes first, then OnPreparePrinting, then the page range. At 96 dpi, 210 by 297 mm come
  // to 794 by 1123 pixels.
  wxMemoryDC dc(page);
  printout->SetDC(&dc);
  printout->SetPPIScreen(96, 96);
  printout->SetPPIPrinter(96, 96);
  printout->SetPageSizePixels(794, 1123);
  printout->SetPageSizeMM(210, 297);
  printout->SetPaperRectPixels(wxRect(0, 0, 794, 1123));
  printout->OnPreparePrinting();
  int minPage = 0, maxPage = 0, from = 0, to = 0;
  printout->GetPageInfo(&minPage, &maxPage, &from, &to);
  EXPECT_EQ(minPage, 1);
  EXPECT_GT(maxPage, 1);
  EXPECT_TRUE(printout->HasPage(maxPage));
  EXPECT_FALSE(printout->HasPage(maxPage + 1));
  EXPECT_TRUE(printout->OnPrintPage(maxPage));
  // The DC is declared after the printout and so is destroyed first; this keeps the printout from
  // holding a pointer to a dead DC.
  printout->SetDC(nullptr);
  doc->GetDocumentManager()->CloseDocument(doc, true);
  testing::Pump();
}

TEST(EditorViewTest, FindBoxKeepsTheLastTextOnTop) {
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "find");
  auto* box = new wxComboBox(frame, wxID_ANY);
  box->Append("led");
  box->Append("LedOn");
  box->Append("main");
  // The first call turns led, LedOn, main into main, led, LedOn. Led then differs from led by
  // case, so it is added as a fourth entry and led isn't moved: Led, main, led, LedOn.
  MoveToTopOfFindBox(*box, "main");
  MoveToTopOfFindBox(*box, "Led");
  ASSERT_EQ(box->GetCount(), 4u);
  EXPECT_EQ(box->GetString(0), "Led");
  EXPECT_EQ(box->GetString(1), "main");
  EXPECT_EQ(box->GetString(2), "led");
  EXPECT_EQ(box->GetSelection(), 0);
  frame->Destroy();
}

}  // namespace
}  // namespace obrenta
