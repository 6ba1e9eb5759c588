// The compilation state: construction, the parts Compile_Init makes, the
// interned file names and the diagnostics at the current token.
#include "compiler/parser.h"

#include "compiler/scanner.h"
#include "platform/user_files.h"

namespace Keelo {

const DisplayNameMap& Parser::DisplayNames() {
  // Filled on the first call and shared by all parsers from then on.
  static const DisplayNameMap names = [] {
    DisplayNameMap filled;
    FillDisplayNames(filled);
    return filled;
  }();
  return names;
}

Parser::Parser() { dummyToken.text = WideCopy(L"Dummy Token"); }

Parser::~Parser() {
  ReleaseScanner();
  environment.reset();
  imageGen.reset();
  codeGen.reset();
  initGen.reset();
  WideRelease(dummyToken.text);
}

const wchar_t* Parser::InternFileName(const std::wstring& name) {
  return fileNames.insert(name).first->c_str();
}

// The order matters: the environment and its $public scope must exist before InitStartupCode
// declares __crtStartup and emits into codeGen. Without link, imageGen stays null and no debug
// lines are recorded.
void Parser::InitState(bool link) {
  runtimeVersion = 255;
  environment.reset();
  initGen.reset();
  codeGen.reset();
  imageGen.reset();
  recordDebugLines = false;
  debugText.clear();
  stackCheck = true;
  environment = std::make_unique<Environment>(this);
  environment->reportError = [this](ErrorNumber n, const MessageArgs& v) { Error(n, v); };
  environment->setAddress = [this](const StrongRef<Object>& o, int a) { SetAddr(o, a); };
  initGen = std::make_unique<Generator>(this);
  codeGen = std::make_unique<Generator>(this, true);
  suppressedWarning = 0;
  environment->OpenScope(L"$public");
  if (!link) return;
  imageGen = std::make_unique<Generator>(this);
  InitStartupCode();
  recordDebugLines = true;
}

// Copies the current token into dummyToken so that later diagnostics still have a position once
// the scanner is gone. If t is already the copy, only lookahead is cleared.
void Parser::KeepLastToken() {
  if (t && t != &dummyToken) {
    dummyToken.kind = t->kind;
    dummyToken.file = t->file;
    dummyToken.col = t->col;
    dummyToken.line = t->line;
    dummyToken.next = nullptr;
    wchar_t* old = dummyToken.text;
    dummyToken.text = WideCopy(t->text);
    WideRelease(old);
    t = &dummyToken;
  }
  lookahead = nullptr;
}

// The token must be saved before the scanner is deleted. A second call does nothing.
void Parser::ReleaseScanner() {
  if (!scanner) return;
  KeepLastToken();
  delete scanner;
  scanner = nullptr;
}

// Before any token is read, the position is reported as an empty file name with line and column 0.
void Parser::Error(ErrorNumber number, const MessageArgs& values) {
  std::wstring text = FormatFields(ErrorManager::ErrMsg(number), values);
  errors.Error(number, t && t->file ? t->file : L"", t ? t->line : 0, t ? t->col : 0, text);
}

void Parser::TypePairError(ErrorNumber number, const TypeRef& first, const TypeRef& second) {
  std::wstring firstText = TypeText(first);
  Error(number, {firstText, TypeText(second)});
}

// The position is that of t, the current token, not of lookahead.
void Parser::Warning(WarningNumber number, const MessageArgs& values) {
  if (number == suppressedWarning) return;
  std::wstring text = FormatFields(ErrorManager::WarnMsg(number), values);
  errors.Warning(number, t && t->file ? t->file : L"", t ? t->line : 0, t ? t->col : 0, text);
}

}  // namespace Keelo
