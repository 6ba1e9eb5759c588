#include "ide/app/editor_doc.h"

#include <gtest/gtest.h>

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

TEST(EditorDocTest, SourceBytesSurviveLoadingAndSaving) {
  struct Case {
    std::string bytes;
    bool utf8;
  };
  const Case cases[] = {
      {"int x; /* \xE9\xFF */\r\n", false},        // 8-bit text keeps every byte
      {"\xEF\xBB\xBFint y; // \xC3\xA9\n", true},  // UTF-8 after a byte-order mark
      {"\xEF\xBB\xBF\xFF\xFE", false},             // a mark before bytes that are not UTF-8
  };
  for (const Case& c : cases) {
    bool utf8 = false;
    wxString text = DecodeSourceText(c.bytes, utf8);
    EXPECT_EQ(utf8, c.utf8);
    EXPECT_EQ(EncodeSourceText(text, utf8), c.bytes);
  }
  // A character that 8-bit text cannot hold makes the file UTF-8 rather than losing it.
  bool utf8 = false;
  EXPECT_EQ(EncodeSourceText(wxString::FromUTF8("a\xE2\x82\xAC"), utf8),
            "\xEF\xBB\xBF"
            "a\xE2\x82\xAC");
  EXPECT_TRUE(utf8);
}

}  // namespace
}  // namespace obrenta
