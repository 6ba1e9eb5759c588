#include "compiler/scanner.h"

#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/text.h"

namespace Keelo {

namespace {

// Automaton states by first character; 0 is "no start state".
enum StartState : int {
  stNone = 0,
  stIdentifier,
  stDecimal,
  stLeadingZero,
  stString,
  stCharacter,
  stPunctuation,
  stLineMarker,
  stEndOfFile,
};

struct Keyword {
  const wchar_t* text;
  int kind;
};

const Keyword kKeywords[] = {
    {L"void", tkVoid},         {L"struct", tkStruct},     {L"enum", tkEnum},
    {L"union", tkUnion},       {L"extern", tkExtern},     {L"register", tkRegister},
    {L"auto", tkAuto},         {L"static", tkStatic},     {L"signed", tkSigned},
    {L"unsigned", tkUnsigned}, {L"const", tkConst},       {L"far", tkFar},
    {L"volatile", tkVolatile}, {L"long", tkLong},         {L"int", tkInt},
    {L"char", tkChar},         {L"bool", tkBool},         {L"typedef", tkTypedef},
    {L"if", tkIf},             {L"else", tkElse},         {L"do", tkDo},
    {L"while", tkWhile},       {L"for", tkFor},           {L"switch", tkSwitch},
    {L"case", tkCase},         {L"default", tkDefault},   {L"goto", tkGoto},
    {L"break", tkBreak},       {L"continue", tkContinue}, {L"return", tkReturn},
    {L"sizeof", tkSizeof},     {L"short", tkShort},       {L"__attribute__", tkAttribute},
};

bool IsLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsOctalDigit(int c) { return c >= '0' && c <= '7'; }
bool IsHexDigit(int c) {
  return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool IsBlank(int c) { return c == ' ' || c == '\t'; }

// The characters that may follow a backslash in a literal.
bool IsEscapeChar(int c) {
  return c == '"' || c == '\'' || IsOctalDigit(c) || c == '?' || c == '\\' ||
         (c < 128 && c > 0 && std::strchr("abfnrtvx", c) != nullptr);
}

// The file name as 8-bit text, stopping at the first character without a
// single-byte (Latin-1) form.
std::string NarrowFileName(const wchar_t* name) {
  std::string bytes;
  for (const wchar_t* p = name; p && *p; ++p) {
    if (static_cast<unsigned long>(*p) > 0xFF) break;
    bytes.push_back(static_cast<char>(*p));
  }
  return bytes;
}

FILE* OpenForReading(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return nullptr;
  struct stat info;
  if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {  // a folder is no file
    std::fclose(file);
    return nullptr;
  }
  return file;
}

int SaturatingAdd(int value, int64_t delta) {
  int64_t sum = int64_t{value} + delta;
  if (sum > INT_MAX) return INT_MAX;
  if (sum < INT_MIN) return INT_MIN;
  return static_cast<int>(sum);
}

}  // namespace

Scanner::Scanner(const wchar_t* fileName) {
  FILE* file = OpenForReading(NarrowFileName(fileName));
  if (!file)
    ScannerFatal("--- Cannot open file " + pelmora::NarrowAnsi(fileName ? fileName : L"") + "\n");
  buffer_ = new Buffer(file);
  fileName_ = fileName;
  Init();
}

Scanner::~Scanner() {
  while (firstBlock_) {
    HeapBlock* next = firstBlock_->next;
    delete firstBlock_;
    firstBlock_ = next;
  }
  delete[] tokenText_;
  delete buffer_;
}

void Scanner::Init() {
  EnterStartStates();
  EnterKeywords();
  textCapacity_ = 128;
  tokenText_ = new wchar_t[textCapacity_];
  firstBlock_ = currentBlock_ = new HeapBlock;
  currentBlock_->next = nullptr;
  heapTop_ = currentBlock_->data;
  heapEnd_ = heapTop_ + kHeapBlockSize;
  line_ = 1;
  col_ = 0;
  pendingEols_ = 0;
  ReadChar();
  if (ch_ == 0xEF) {
    ReadChar();
    int second = ch_;
    ReadChar();
    if (second != 0xBB || ch_ != 0xBF) ScannerFatal("Illegal byte order mark at start of file");
    Buffer* bytes = buffer_;
    buffer_ = new UTF8Buffer(bytes);  // takes over window, positions and stream
    decodesUtf8_ = true;
    delete bytes;
    col_ = 0;
    ReadChar();
  }
  lastToken_ = peekToken_ = NewToken();
  lastToken_->text = StoreText();  // textLength_ is 0: the empty text
}

void Scanner::EnterStartStates() {
  for (int c = 'A'; c <= 'Z'; ++c) startStates_.set(c, stIdentifier);
  for (int c = 'a'; c <= 'z'; ++c) startStates_.set(c, stIdentifier);
  startStates_.set('_', stIdentifier);
  for (int c = '1'; c <= '9'; ++c) startStates_.set(c, stDecimal);
  startStates_.set('0', stLeadingZero);
  startStates_.set('"', stString);
  startStates_.set('\'', stCharacter);
  for (const char* p = "()[]{}:;,?~=.-+*/%|&^<>!"; *p; ++p) startStates_.set(*p, stPunctuation);
  startStates_.set('#', stLineMarker);
  startStates_.set(EndOfFile, stEndOfFile);
}

void Scanner::EnterKeywords() {
  for (const Keyword& k : kKeywords) keywords_.set(k.text, k.kind);
}

// ---- characters ----

// Line ends LF, CR LF and a lone CR count once each; a lone CR reads as LF, the
// CR of a CR LF stays CR and the LF ends the line.
void Scanner::ReadChar() {
  if (pendingEols_ > 0) {
    ch_ = eol_;
    --pendingEols_;
    return;
  }
  pos_ = buffer_->GetPos();
  ch_ = decodesUtf8_ ? buffer_->Read() : buffer_->ReadByte();
  if (col_ < INT_MAX) ++col_;
  if (ch_ == '\r' && buffer_->Peek() != '\n') ch_ = '\n';
  if (ch_ == '\n') {
    if (line_ < INT_MAX) ++line_;
    col_ = 0;
  }
}

void Scanner::AppendChar() {
  if (textLength_ >= kMaxTokenLength) ScannerFatal("--- Too long token value\n");
  if (textLength_ + 1 >= textCapacity_) {
    auto* bigger = new wchar_t[textCapacity_ * 2];
    std::wmemcpy(bigger, tokenText_, textLength_);
    delete[] tokenText_;
    tokenText_ = bigger;
    textCapacity_ *= 2;
  }
  tokenText_[textLength_++] = static_cast<wchar_t>(ch_ & 0xFFFF);
  tokenText_[textLength_] = 0;
  ReadChar();
}

bool Scanner::Accept(int c) {
  if (ch_ != c) return false;
  AppendChar();
  return true;
}

// ---- white space and comments ----

// "//" up to and including the line feed. The lines passed come back as
// pending line ends, so the comment counts as white space.
bool Scanner::LineComment() {
  int position = pos_, line = line_, col = col_;
  ReadChar();
  if (ch_ != '/') {
    RestoreSlash(position, line, col);
    return false;
  }
  for (;;) {
    ReadChar();
    if (ch_ == '\n') {
      pendingEols_ = line_ - line;
      ReadChar();
      return true;
    }
    if (ch_ == EndOfFile) return false;
  }
}

// "/*" to the matching "*/"; comments nest. Unterminated, it runs to the end
// of the file.
bool Scanner::BlockComment() {
  int level = 1, position = pos_, line = line_, col = col_;
  ReadChar();
  if (ch_ != '*') {
    RestoreSlash(position, line, col);
    return false;
  }
  ReadChar();
  for (;;) {
    if (ch_ == '*') {
      ReadChar();
      if (ch_ == '/') {
        if (--level == 0) {
          pendingEols_ = line_ - line;
          ReadChar();
          return true;
        }
        ReadChar();
      }
    } else if (ch_ == '/') {
      ReadChar();
      if (ch_ == '*') {
        ++level;
        ReadChar();
      }
    } else if (ch_ == EndOfFile) {
      return false;
    } else {
      ReadChar();
    }
  }
}

// Not a comment: read the slash again and put line and column back.
void Scanner::RestoreSlash(int position, int line, int col) {
  buffer_->SetPos(position);
  ReadChar();
  line_ = line;
  col_ = col;
}

void Scanner::SkipBlanksAndComments() {
  for (;;) {
    while (ch_ == ' ' || ch_ == '\t' || ch_ == '\n' || ch_ == '\r') ReadChar();
    if (ch_ == '/' && LineComment()) continue;
    if (ch_ == '/' && BlockComment()) continue;
    return;
  }
}

// ---- tokens ----

Token* Scanner::NextToken() {
  SkipBlanksAndComments();
  token_ = NewToken();
  token_->col = col_;
  token_->line = line_;
  token_->file = fileName_;
  int state = startStates_.state(ch_);
  int first = ch_;
  textLength_ = 0;
  AppendChar();
  token_->kind = RunAutomaton(state, first);
  token_->text = StoreText();
  return token_;
}

int Scanner::RunAutomaton(int state, int first) {
  switch (state) {
    case stEndOfFile: return eofKind_;
    case stIdentifier: return ScanIdentifier();
    case stDecimal: return ScanDecimal();
    case stLeadingZero: return ScanLeadingZero();
    case stString: return ScanQuoted('"', tkString);
    case stCharacter: return ScanQuoted('\'', tkCharacter);
    case stPunctuation: return ScanPunctuation(first);
    case stLineMarker: return ScanLineMarker();
    default: return unknownKind_;
  }
}

int Scanner::ScanIdentifier() {
  while (IsLetter(ch_) || IsDigit(ch_) || ch_ == '_') AppendChar();
  return keywords_.get(tokenText_, tkIdent);
}

int Scanner::ScanDecimal() {
  while (IsDigit(ch_)) AppendChar();
  return ScanSuffix();
}

// 0x followed by hexadecimal digits, else an octal number (an 8 or 9 ends it).
int Scanner::ScanLeadingZero() {
  if (Accept('x') || Accept('X')) {
    if (!IsHexDigit(ch_)) return unknownKind_;
    while (IsHexDigit(ch_)) AppendChar();
  } else {
    while (IsOctalDigit(ch_)) AppendChar();
  }
  return ScanSuffix();
}

// U or u with an optional L or l, or L or l with an optional U or u.
int Scanner::ScanSuffix() {
  if (Accept('U') || Accept('u')) {
    if (!Accept('L')) Accept('l');
  } else if (Accept('L') || Accept('l')) {
    if (!Accept('U')) Accept('u');
  }
  return tkNumber;
}

// A string or character literal; escapes are only checked here.
int Scanner::ScanQuoted(int quote, int kind) {
  for (;;) {
    if (ch_ == quote) {
      AppendChar();
      return kind;
    }
    if (ch_ == '\\') {
      AppendChar();
      if (!IsEscapeChar(ch_)) return unknownKind_;
      AppendChar();
    } else if (ch_ == '\n' || ch_ == '\r' || ch_ == EndOfFile) {
      return unknownKind_;
    } else {
      AppendChar();
    }
  }
}

// Single-character tokens and the operators, by longest match.
int Scanner::ScanPunctuation(int first) {
  switch (first) {
    case '(': return tkOpenParen;
    case ')': return tkClosedParen;
    case '[': return tkOpenBracket;
    case ']': return tkClosedBracket;
    case '{': return tkOpenBrace;
    case '}': return tkClosedBrace;
    case ':': return tkColon;
    case ';': return tkSemicolon;
    case ',': return tkComma;
    case '?': return tkQuestionMark;
    case '~': return tkTilde;
    case '=': return Accept('=') ? tkEqualEqual : tkEqual;
    case '.':
      if (!Accept('.')) return tkDot;
      return Accept('.') ? tkEllipsis : unknownKind_;
    case '-':
      if (Accept('>')) return tkArrow;
      if (Accept('-')) return tkMinusMinus;
      return Accept('=') ? tkMinusEqual : tkMinus;
    case '+':
      if (Accept('+')) return tkPlusPlus;
      return Accept('=') ? tkPlusEqual : tkPlus;
    case '*': return Accept('=') ? tkTimesEqual : tkTimes;
    case '/': return Accept('=') ? tkSlashEqual : tkSlash;
    case '%': return Accept('=') ? tkPercentEqual : tkPercent;
    case '^': return Accept('=') ? tkBXorEqual : tkBXor;
    case '<':
      if (Accept('<')) return Accept('=') ? tkLeftEqual : tkShiftLeft;
      return Accept('=') ? tkLessEqual : tkLessThan;
    case '>':
      if (Accept('>')) return Accept('=') ? tkRightEqual : tkShiftRight;
      return Accept('=') ? tkGreatEqual : tkGreatThan;
    case '|':
      if (Accept('=')) return tkBOrEqual;
      return Accept('|') ? tkOrOr : tkBOr;
    case '&':
      if (Accept('=')) return tkBAndEqual;
      return Accept('&') ? tkAndAnd : tkBAnd;
    case '!': return Accept('=') ? tkNotEqual : tkNot;
    default: return unknownKind_;
  }
}

// "#", blanks or tabs, the word line, then everything up to and including the
// line feed.
int Scanner::ScanLineMarker() {
  while (IsBlank(ch_)) AppendChar();
  for (const char* p = "line"; *p; ++p)
    if (!Accept(*p)) return unknownKind_;
  for (;;) {
    if (ch_ == EndOfFile) return unknownKind_;
    bool lineEnd = ch_ == '\n';
    AppendChar();
    if (lineEnd) return tkLineMarker;
  }
}

// ---- token delivery ----

Token* Scanner::Scan() {
  if (!lastToken_->next) lastToken_->next = NextToken();
  prevToken_ = lastToken_;
  lastToken_ = peekToken_ = lastToken_->next;
  return lastToken_;
}

Token* Scanner::Peek() {
  do {
    if (!peekToken_->next) peekToken_->next = NextToken();
    peekToken_ = peekToken_->next;
  } while (peekToken_->kind > maxKind_);
  return peekToken_;
}

void Scanner::ResetLookahead() { peekToken_ = lastToken_; }

// The marker's own line is that of its "#"; the line after it is to become
// `lineNumber`. Every line counted since (by the scanner and by the tokens
// already scanned ahead) moves by the same amount, whatever the line ends of
// the file and whatever blank lines follow the marker.
void Scanner::SetLine(const wchar_t* fileName, int lineNumber) {
  fileName_ = fileName;
  if (lastToken_->kind != tkLineMarker) {
    line_ = lineNumber;
    col_ = 0;
    return;
  }
  int64_t delta = int64_t{lineNumber} - lastToken_->line - 1;
  bool sameFile = true;
  for (Token* tk = lastToken_->next; tk; tk = tk->next) {
    if (tk->kind == tkLineMarker) sameFile = false;  // the next marker names its own file
    if (sameFile) tk->file = fileName;
    tk->line = SaturatingAdd(tk->line, delta);
  }
  line_ = SaturatingAdd(line_, delta);
}

void Scanner::AdoptFileName(const wchar_t* stableName) {
  const wchar_t* old = fileName_;
  fileName_ = stableName;
  for (Token* tk = prevToken_ ? prevToken_ : lastToken_; tk; tk = tk->next)
    if (tk->file == old) tk->file = stableName;
}

// ---- heap blocks ----

Token* Scanner::NewToken() { return new (HeapAlloc(sizeof(Token))) Token(); }

wchar_t* Scanner::StoreText() {
  auto* text = static_cast<wchar_t*>(HeapAlloc((textLength_ + 1) * sizeof(wchar_t)));
  std::wmemcpy(text, tokenText_, textLength_);
  text[textLength_] = 0;
  return text;
}

void* Scanner::HeapAlloc(size_t bytes) {
  bytes = (bytes + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
  if (bytes > static_cast<size_t>(heapEnd_ - heapTop_)) NewHeapBlock();
  void* p = heapTop_;
  heapTop_ += bytes;
  return p;
}

void Scanner::NewHeapBlock() {
  FreeConsumedBlocks();
  auto* block = new HeapBlock;
  block->next = nullptr;
  currentBlock_->next = block;
  currentBlock_ = block;
  heapTop_ = block->data;
  heapEnd_ = heapTop_ + kHeapBlockSize;
}

// Frees the blocks that lie wholly before every token still in use: the last
// delivered token and the one delivered before it (the parser's look-ahead and
// last consumed token), with their texts and everything scanned behind them.
void Scanner::FreeConsumedBlocks() {
  const Token* oldest = prevToken_ ? prevToken_ : lastToken_;
  if (!oldest) return;
  auto address = reinterpret_cast<uintptr_t>(oldest);
  HeapBlock* keep = firstBlock_;
  while (keep) {
    auto start = reinterpret_cast<uintptr_t>(keep->data);
    if (address >= start && address < start + kHeapBlockSize) break;
    keep = keep->next;
  }
  if (!keep) return;
  while (firstBlock_ != keep) {
    HeapBlock* next = firstBlock_->next;
    delete firstBlock_;
    firstBlock_ = next;
  }
}

}  // namespace Keelo
