#include "ide/app/editor_doc.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ide/app/editor_view.h"
#include "ide/app/obrenta_app.h"
#include "ide/app/tests/window_test_support.h"
#include "platform/user_files.h"

namespace obrenta {
namespace {

TEST(EditorDocTest, TitleMarkIsAddedOnceAndRemoved) {
  CSourceEditorDoc doc;
  doc.SetFilename("/work/p/main.c", false);
  EXPECT_EQ(doc.GetUserReadableName(), "main.c");
  doc.UpdateModifiedMark(true);
  doc.UpdateModifiedMark(true);
  EXPECT_EQ(doc.GetUserReadableName(), "main.c*");
  doc.UpdateModifiedMark(false);
  EXPECT_EQ(doc.GetUserReadableName(), "main.c");
  doc.UpdateModifiedMark(false);
  EXPECT_EQ(doc.GetUserReadableName(), "main.c");

  // Saved under another name, the title follows the new file.
  doc.UpdateModifiedMark(true);
  doc.SetFilename("/work/p/other.c", true);
  EXPECT_EQ(doc.GetUserReadableName(), "other.c");
}

// A file opened in the frame, text put at its end as a paste puts it, a new
// line as Enter makes it, and the document saved. The bytes the user did not
// edit stay as they were; a character the file cannot store is not written
// unless the user agrees to UTF-8.
TEST(EditorDocTest, SaveKeepsTheFilesFormAndLineEnds) {
  const std::string quote = "\xE2\x80\x99";  // U+2019 in UTF-8
  constexpr int kNoQuestion = 0;
  struct Case {
    std::string bytes;
    std::string added;  // UTF-8
    bool newLine;
    int answer;  // to the question whether to save as UTF-8
    std::string saved;
    bool savedOk;
  } cases[] = {
      {"// caff\xC3\xA8 pronto\nint x;", "it" + quote + "s", false, kNoQuestion,
       "// caff\xC3\xA8 pronto\nint x;it" + quote + "s", true},
      {"\xEF\xBB\xBF// \xC3\xA8", quote, false, kNoQuestion, "\xEF\xBB\xBF// \xC3\xA8" + quote,
       true},
      {std::string("a\0\xE8\n", 4), "\xC3\xA9", false, kNoQuestion, std::string("a\0\xE8\n\xE9", 5),
       true},
      {"// caff\xE8\nint x;", quote, false, wxNO, "// caff\xE8\nint x;", false},
      {"// caff\xE8\nint x;", quote, false, wxYES, "\xEF\xBB\xBF// caff\xC3\xA8\nint x;" + quote,
       true},
      {"int a;\r\nint b;\n\r\n", "int c;", true, kNoQuestion, "int a;\r\nint b;\n\r\nint c;\r\n",
       true},
      {"a\rb\r", "c", true, kNoQuestion, "a\rb\rc\r", true},
      {"int a;", "", true, kNoQuestion, "int a;\n", true},  // no line end yet: LF
      // ASCII takes what is added as 8-bit text, as the compiler reads it.
      {"// a\nchar s[] = \"caf\";", "\xC3\xA9", false, kNoQuestion,
       "// a\nchar s[] = \"caf\";\xE9", true},
      {"// a\nint x;", quote, false, wxYES, "\xEF\xBB\xBF// a\nint x;" + quote, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes + c.added));
    testing::Answers answers(c.answer);
    const std::vector<std::string>& questions = answers.told;
    std::string path = testing::MakeScratchFolder() + "u.c";
    testing::WriteTextFile(path, c.bytes);
    wxDocument* document = testing::Frame().OpenDocument(path);
    ASSERT_NE(document, nullptr);
    CSourceEditorCtrl* editor =
        wxDynamicCast(document->GetFirstView(), CSourceEditorView)->GetCtrl();
    editor->DocumentEnd();
    editor->AddText(wxString::FromUTF8(c.added));
    if (c.newLine) editor->NewLine();

    EXPECT_EQ(document->Save(), c.savedOk);
    std::string saved;
    ASSERT_TRUE(pelmora::ReadFileWhole(path, saved));
    EXPECT_EQ(saved, c.saved);
    EXPECT_EQ(document->IsModified(), !c.savedOk);
    if (c.answer == kNoQuestion) {
      EXPECT_TRUE(questions.empty());
    } else {
      ASSERT_EQ(questions.size(), 1u);
      EXPECT_NE(questions[0].find("(U+2019) in line 2"), std::string::npos) << questions[0];
    }
    testing::CloseProjectAndDocuments();
  }
}

// A new document holding characters of 8-bit text is saved as 8-bit text.
TEST(EditorDocTest, NewDocumentIsSavedAsEightBitText) {
  wxDocument* document = wxGetApp().NewSourceDocument();
  ASSERT_NE(document, nullptr);
  wxDynamicCast(document->GetFirstView(), CSourceEditorView)
      ->GetCtrl()
      ->AddText(wxString::FromUTF8("char s[] = \"caf\xC3\xA9\";"));
  std::string path = testing::MakeScratchFolder() + "new.c";
  ASSERT_TRUE(document->OnSaveDocument(path));
  std::string saved;
  ASSERT_TRUE(pelmora::ReadFileWhole(path, saved));
  EXPECT_EQ(saved, "char s[] = \"caf\xE9\";");
  testing::CloseProjectAndDocuments();
}

// The file's folder went away after the file was opened: the save asks
// first, and on Yes fails with the system's reason.
TEST(EditorDocTest, FailedSaveTellsTheSystemsReason) {
  std::string folder = testing::MakeScratchFolder() + "gone/";
  std::filesystem::create_directories(folder);
  testing::WriteTextFile(folder + "a.c", "int a;\n");
  wxDocument* document = TheMainFrame().OpenDocument(folder + "a.c");
  ASSERT_NE(document, nullptr);
  wxDynamicCast(document->GetFirstView(), CSourceEditorView)->GetCtrl()->AppendText("int b;\n");
  std::filesystem::remove_all(folder);
  testing::Answers answers(wxYES);
  const std::vector<std::string>& told = answers.told;
  EXPECT_FALSE(document->Save());
  ASSERT_EQ(told.size(), 2u);
  EXPECT_NE(told[0].find("was removed or renamed by another program"), std::string::npos)
      << told[0];
  EXPECT_EQ(told[1], "Cannot write the file \"" + folder + "a.c\": No such file or directory.");
  EXPECT_TRUE(document->IsModified());
  document->Modify(false);
  testing::CloseProjectAndDocuments();
}

}  // namespace
}  // namespace obrenta
