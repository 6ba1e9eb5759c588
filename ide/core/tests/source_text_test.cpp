#include "ide/core/source_text.h"

#include <gtest/gtest.h>

namespace obrenta {
namespace {

using namespace std::string_literals;  // the cases hold NUL bytes

const std::string kMark = "\xEF\xBB\xBF";
const std::string kRightQuote = "\xE2\x80\x99";  // U+2019 in UTF-8

const char* FormName(SourceForm form) {
  switch (form) {
    case SourceForm::kAscii: return "ASCII";
    case SourceForm::kUtf8: return "UTF-8";
    case SourceForm::kUtf8WithMark: return "UTF-8 with mark";
    case SourceForm::kLatin1: return "8-bit";
  }
  return "?";
}

// Every file comes back byte for byte when nothing is edited.
TEST(SourceText, FormAndTextOfBytesAndBackUnchanged) {
  struct Case {
    std::string bytes;
    SourceForm form;
    std::string text;  // what the editor shows, in UTF-8
  } cases[] = {
      {"", SourceForm::kAscii, ""},
      {"int x;\r\n", SourceForm::kAscii, "int x;\r\n"},
      {"// caff\xC3\xA8 pronto\nint x;\n", SourceForm::kUtf8, "// caff\xC3\xA8 pronto\nint x;\n"},
      {"\xF0\x9F\x98\x80 \xEF\xBF\xBF\xF4\x8F\xBF\xBF", SourceForm::kUtf8,
       "\xF0\x9F\x98\x80 \xEF\xBF\xBF\xF4\x8F\xBF\xBF"},  // four-byte forms up to U+10FFFF
      {"a\0b\n"s, SourceForm::kAscii, "a\0b\n"s},
      {"a\0\xC3\xA9"s, SourceForm::kUtf8, "a\0\xC3\xA9"s},
      {kMark + "int y; // \xC3\xA9\r\n", SourceForm::kUtf8WithMark, "int y; // \xC3\xA9\r\n"},
      {kMark, SourceForm::kUtf8WithMark, ""},
      {"caff\xE8\r\n", SourceForm::kLatin1, "caff\xC3\xA8\r\n"},
      {"a\0b\xFF"s, SourceForm::kLatin1, "a\0b\xC3\xBF"s},
      // A mark before bytes that are not UTF-8: the mark is 8-bit text too.
      {kMark + "\xFF", SourceForm::kLatin1, "\xC3\xAF\xC2\xBB\xC2\xBF\xC3\xBF"},
      // Not UTF-8: overlong forms, surrogates, beyond U+10FFFF, a cut or
      // stray sequence, bytes that never occur.
      {"\xC0\xAF", SourceForm::kLatin1, "\xC3\x80\xC2\xAF"},
      {"\xE0\x80\xAF", SourceForm::kLatin1, "\xC3\xA0\xC2\x80\xC2\xAF"},
      {"\xED\xA0\x80", SourceForm::kLatin1, "\xC3\xAD\xC2\xA0\xC2\x80"},
      {"\xF4\x90\x80\x80", SourceForm::kLatin1, "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
      {"ab\xE2\x80", SourceForm::kLatin1, "ab\xC3\xA2\xC2\x80"},
      {"\x80x", SourceForm::kLatin1, "\xC2\x80x"},
      {"\xF8\x88\x80\x80\x80", SourceForm::kLatin1, "\xC3\xB8\xC2\x88\xC2\x80\xC2\x80\xC2\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    SourceForm form = DetectSourceForm(c.bytes);
    EXPECT_STREQ(FormName(form), FormName(c.form));
    std::string text = DecodeSourceText(c.bytes, form);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(FindUnstorableChar(text, form), std::nullopt);
    EXPECT_EQ(EncodeSourceText(text, form), c.bytes);
  }
}

// Text pasted or typed into a file changes the bytes of that text alone.
TEST(SourceText, EditsChangeOnlyTheBytesOfTheNewText) {
  struct Case {
    std::string bytes;
    std::string added;  // appended to the editor's text, in UTF-8
    std::string saved;
  } cases[] = {
      {"// caff\xC3\xA8 pronto\nint x;", "it" + kRightQuote + "s",
       "// caff\xC3\xA8 pronto\nint x;it" + kRightQuote + "s"},
      {kMark + "// caff\xC3\xA8\n", kRightQuote, kMark + "// caff\xC3\xA8\n" + kRightQuote},
      // What the compiler reads: é in 8-bit text is one byte, also in a
      // file that held ASCII alone (or nothing) before.
      {"int x;\n", "char s[] = \"caf\xC3\xA9\";", "int x;\nchar s[] = \"caf\xE9\";"},
      {"", "caf\xC3\xA9", "caf\xE9"},
      {"// caff\xE8\n", "\xC3\xA9", "// caff\xE8\n\xE9"},   // é in 8-bit text is one byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes + c.added));
    SourceForm form = DetectSourceForm(c.bytes);
    std::string text = DecodeSourceText(c.bytes, form) + c.added;
    EXPECT_EQ(FindUnstorableChar(text, form), std::nullopt);
    EXPECT_EQ(EncodeSourceText(text, form), c.saved);
  }
}

TEST(SourceText, EightBitTextCannotStoreCharactersAboveFF) {
  struct Case {
    std::string text;  // the editor's text of an 8-bit file, in UTF-8
    size_t offset;
    char32_t code;
  } cases[] = {
      {"caff\xC3\xA8 it" + kRightQuote + "s " + kRightQuote, 9, 0x2019},
      {"\xC4\x80", 0, 0x100},
      {"x\xF0\x9F\x98\x80", 1, 0x1F600},
      {"ab\xC3", 2, 0xFFFD},  // not UTF-8: nothing to store either
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    std::optional<UnstorableChar> found = FindUnstorableChar(c.text, SourceForm::kLatin1);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->offset, c.offset);
    EXPECT_EQ(found->code, c.code);
    EXPECT_EQ(EncodeSourceText(c.text, SourceForm::kLatin1), std::nullopt);
    // An ASCII file asks as an 8-bit one does; UTF-8 stores them all.
    std::optional<UnstorableChar> asAscii = FindUnstorableChar(c.text, SourceForm::kAscii);
    ASSERT_TRUE(asAscii.has_value());
    EXPECT_EQ(asAscii->offset, c.offset);
    EXPECT_EQ(FindUnstorableChar(c.text, SourceForm::kUtf8), std::nullopt);
  }
  // The largest 8-bit character still fits.
  EXPECT_EQ(EncodeSourceText("\xC3\xBF", SourceForm::kLatin1), "\xFF");
}

TEST(SourceText, DominantLineEnd) {
  struct Case {
    std::string bytes;
    std::optional<LineEnd> end;
  } cases[] = {
      {"", std::nullopt},
      {"int x;", std::nullopt},
      {"a\nb\n", LineEnd::kLf},
      {"a\r\nb\r\n", LineEnd::kCrLf},
      {"a\rb\r", LineEnd::kCr},
      {"a\r\nb\r\nc\n", LineEnd::kCrLf},
      {"a\nb\nc\r\n\r\n\r\n", LineEnd::kCrLf},
      {"a\r\nb\n", LineEnd::kLf},   // a tie goes to LF
      {"a\r\r\n", LineEnd::kCrLf},  // then to CR LF
      {"a\n\r", LineEnd::kLf},      // an LF before a CR is no pair
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(DominantLineEnd(c.bytes), c.end);
  }
}

}  // namespace
}  // namespace obrenta
