// The help book as the IDE opens it: contents and index, a page for every
// library function and keyword, and F1 in the editor.
#include "ide/app/help_book.h"

#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>
#include <wx/filesys.h>
#include <wx/html/helpwnd.h>
#include <wx/html/htmlwin.h>
#include <wx/notebook.h>
#include <wx/uiaction.h>

#include "ide/app/editor_ctrl.h"
#include "ide/app/editor_view.h"
#include "ide/app/tests/window_test_support.h"

namespace obrenta::testing {
namespace {

std::vector<std::string> LibraryFunctions() {
  std::ifstream header(PELMORA_SOURCE_DIR "/compiler/runtime/include/sys/vm_stdinc.h");
  static const std::regex declaration(
      R"(\b([A-Za-z_][A-Za-z0-9_]*)\(.*\) __attribute__\(\((native|builtin)\()");
  std::vector<std::string> names;
  for (std::string line; std::getline(header, line);) {
    std::smatch match;
    if (std::regex_search(line, match, declaration)) names.push_back(match[1]);
  }
  return names;
}

std::vector<std::string> LanguageKeywords() {
  std::istringstream words(kEditorKeywords);
  std::vector<std::string> keywords;
  for (std::string word; words >> word;) keywords.push_back(word);
  return keywords;
}

// The text of a page of the book, without its anchor.
std::string BookPage(const wxString& page) {
  wxFileSystem files;
  wxString file = page.BeforeFirst('#');
  std::unique_ptr<wxFSFile> opened(
      files.OpenFile(wxFileSystem::FileNameToURL(HelpBookPath()) + "#zip:" + file));
  if (!opened) return {};
  std::ostringstream text;
  wxInputStream* stream = opened->GetStream();
  char buffer[4096];
  while (!stream->Eof()) {
    stream->Read(buffer, sizeof buffer);
    text.write(buffer, static_cast<std::streamsize>(stream->LastRead()));
  }
  return text.str();
}

// The title of the help window's navigation page in front (Contents, Index or Search).
wxString NavigationPage(wxWindow* window) {
  if (auto* notebook = dynamic_cast<wxNotebook*>(window))
    return notebook->GetPageText(static_cast<size_t>(notebook->GetSelection()));
  for (wxWindow* child : window->GetChildren())
    if (wxString page = NavigationPage(child); !page.empty()) return page;
  return {};
}

wxHtmlHelpController& Book() {
  wxHtmlHelpController* controller = OpenHelpBook(&Frame());
  if (!controller)
    throw std::runtime_error("the help book does not open: " + HelpBookPath().utf8_string());
  return *controller;
}

TEST(HelpBookTest, OpensWithContentsAndIndex) {
  wxHtmlHelpData& data = *Book().GetHelpData();
  EXPECT_GT(data.GetContentsArray().size(), 20u);
  EXPECT_GT(data.GetIndexArray().size(), 200u);
  ASSERT_TRUE(ShowHelpContents(&Frame()));
  ASSERT_NE(Book().GetHelpWindow(), nullptr);
  EXPECT_TRUE(Book().GetHelpWindow()->GetHtmlWindow()->GetOpenedPage().EndsWith("index.html"));
}

// Keyword lookup finds a page for every library function of the header and
// every keyword of the language, and each page holds that word's anchor.
TEST(HelpBookTest, EveryLibraryFunctionAndKeywordHasItsPage) {
  const wxHtmlHelpData& data = *Book().GetHelpData();
  std::vector<std::string> functions = LibraryFunctions();
  ASSERT_EQ(functions.size(), 216u);
  for (const std::string& name : functions) {
    std::optional<wxString> page = FindKeywordPage(data, name);
    ASSERT_TRUE(page) << name;
    EXPECT_TRUE(page->StartsWith("lib_")) << *page;
    EXPECT_TRUE(page->EndsWith("#" + name)) << *page;
    EXPECT_NE(BookPage(*page).find("<a name=\"" + name + "\"></a>"), std::string::npos) << *page;
  }
  for (const std::string& keyword : LanguageKeywords()) {
    std::optional<wxString> page = FindKeywordPage(data, keyword);
    ASSERT_TRUE(page) << keyword;
    EXPECT_EQ(*page, "language.html#kw-" + keyword);
  }
}

TEST(HelpBookTest, LookupIsExactThenIgnoresCase) {
  const wxHtmlHelpData& data = *Book().GetHelpData();
  EXPECT_EQ(FindKeywordPage(data, "abs"), wxString("lib_clib.html#abs"));   // not labs
  EXPECT_EQ(FindKeywordPage(data, "do"), wxString("language.html#kw-do"));  // not _DacRampDown
  EXPECT_EQ(FindKeywordPage(data, "MEMCPY"), wxString("lib_clib.html#memcpy"));
  EXPECT_FALSE(FindKeywordPage(data, "nosuchword"));
  EXPECT_FALSE(FindKeywordPage(data, "mem"));
}

// The usage texts in the book are what the programs print.
TEST(HelpBookTest, ToolsPageShowsTheUsageTexts) {
  std::string tools = BookPage("tools.html");
  EXPECT_NE(tools.find("   -? --help            show this help (do nothing)\n"), std::string::npos);
  EXPECT_NE(tools.find("Arguments: -p &lt;out-port&gt; -c &lt;hex-file&gt;"), std::string::npos);
  EXPECT_EQ(tools.find("@USAGE:"), std::string::npos);
}

// F1 with the caret in a library function's name opens that function's page;
// a word the book does not know opens the index.
TEST(HelpBookTest, F1InTheEditorOpensThePageOfTheWordAtTheCaret) {
  std::string folder = MakeScratchFolder();
  WriteTextFile(folder + "help.c",
                "void f(char *a, char *b)\n{\n    memcpy(a, b, 2);\n    zork();\n}\n");
  wxDocument* doc = Frame().OpenDocument(folder + "help.c");
  ASSERT_NE(doc, nullptr);
  CSourceEditorCtrl* ctrl = wxDynamicCast(doc->GetFirstView(), CSourceEditorView)->GetCtrl();
  ctrl->SetFocus();
  ASSERT_TRUE(PumpUntil([ctrl] { return ctrl->HasFocus(); }, 3000));
  ctrl->GotoPos(ctrl->PositionFromLine(2) + 7);  // inside "memcpy"

  wxUIActionSimulator input;
  input.Char(WXK_F1);
  wxHtmlWindow* html = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] {
        html = Book().GetHelpWindow() ? Book().GetHelpWindow()->GetHtmlWindow() : nullptr;
        return html && html->GetOpenedPage().EndsWith("lib_clib.html") &&
               html->GetOpenedAnchor() == "memcpy";
      },
      5000))
      << (html ? html->GetOpenedPage().utf8_string() : std::string("no help window"));

  ctrl->SetFocus();
  ASSERT_TRUE(PumpUntil([ctrl] { return ctrl->HasFocus(); }, 3000));
  ctrl->GotoPos(ctrl->PositionFromLine(3) + 6);  // inside "zork"
  EXPECT_EQ(NavigationPage(Book().GetHelpWindow()), "Contents");
  SendCommand(ID_HELP_FINDER);
  Pump();
  EXPECT_EQ(NavigationPage(Book().GetHelpWindow()), "Index");
  doc->GetDocumentManager()->CloseDocument(doc, true);
  Pump();
}

}  // namespace
}  // namespace obrenta::testing
