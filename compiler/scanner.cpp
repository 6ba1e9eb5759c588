#include "compiler/scanner.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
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
    {L"void", tkVoid},
    {L"struct", tkStruct},
    {L"enum", tkEnum},
    {L"union", tkUnion},
    {L"extern", tkExtern},
    {L"register", tkRegister},
    {L"auto", tkAuto},
    {L"static", tkStatic},
    {L"signed", tkSigned},
    {L"unsigned", tkUnsigned},
    {L"const", tkConst},
    {L"far", tkFar},
    {L"volatile", tkVolatile},
    {L"long", tkLong},
    {L"int", tkInt},
    {L"char", tkChar},
    {L"bool", tkBool},
    {L"typedef", tkTypedef},
    {L"if", tkIf},
    {L"else", tkElse},
    {L"do", tkDo},
    {L"while", tkWhile},
    {L"for", tkFor},
    {L"switch", tkSwitch},
    {L"case", tkCase},
    {L"default", tkDefault},
    {L"goto", tkGoto},
    {L"break", tkBreak},
    {L"continue", tkContinue},
    {L"return", tkReturn},
    {L"sizeof", tkSizeof},
    {L"short", tkShort},
    {L"__attribute__", tkAttribute},
};

constexpr bool IsLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool IsDigit(int c) { return c >= '0' && c <= '9'; }
constexpr bool IsOctalDigit(int c) { return c >= '0' && c <= '7'; }
constexpr bool IsHexDigit(int c) {
  return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
constexpr bool IsBlank(int c) { return c == ' ' || c == '\t'; }

// Classes of the bytes that a run may pass without a call per character.
// None holds a line end, so a run never changes the line count.
enum CharClass : uint8_t {
  ccIdentifier = 1 << 0,  // letters, digits, underscore
  ccDigit = 1 << 1,
  ccOctalDigit = 1 << 2,
  ccHexDigit = 1 << 3,
  ccBlank = 1 << 4,         // blank, tab
  ccQuoted = 1 << 5,        // inside a literal: not a quote, backslash or line end
  ccLineComment = 1 << 6,   // not a line end
  ccBlockComment = 1 << 7,  // not a line end, asterisk or slash
};

// The classes of each byte value. Bytes from 128 up belong only to the
// classes of characters passed as they come (literals and comments), and only
// where they are characters of their own, not parts of a UTF-8 sequence.
constexpr std::array<uint8_t, 256> MakeCharClasses(bool bytesAreCharacters) {
  std::array<uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    uint8_t k = 0;
    if (IsLetter(c) || IsDigit(c) || c == '_') k |= ccIdentifier;
    if (IsDigit(c)) k |= ccDigit;
    if (IsOctalDigit(c)) k |= ccOctalDigit;
    if (IsHexDigit(c)) k |= ccHexDigit;
    if (IsBlank(c)) k |= ccBlank;
    if (c < 128 || bytesAreCharacters) {
      bool lineEnd = c == '\n' || c == '\r';
      if (!lineEnd && c != '"' && c != '\'' && c != '\\') k |= ccQuoted;
      if (!lineEnd) k |= ccLineComment;
      if (!lineEnd && c != '*' && c != '/') k |= ccBlockComment;
    }
    classes[c] = k;
  }
  return classes;
}

constexpr std::array<uint8_t, 256> kByteClasses = MakeCharClasses(true);
constexpr std::array<uint8_t, 256> kUtf8Classes = MakeCharClasses(false);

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
  FILE* file = std::fopen(path.c_str(), "rbe");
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
  FreeBlocks(firstBlock_);
  FreeBlocks(spareBlocks_);
  delete buffer_;
}

void Scanner::Init() {
  classes_ = kByteClasses.data();
  EnterStartStates();
  EnterKeywords();
  firstBlock_ = currentBlock_ = AllocateBlock(kHeapBlockSize);
  heapTop_ = currentBlock_->data();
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
    classes_ = kUtf8Classes.data();
    delete bytes;
    col_ = 0;
    ReadChar();
  }
  BeginText();  // the placeholder has the empty text
  lastToken_ = peekToken_ = NewToken(tkEOF, -1, -1, nullptr);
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
inline void Scanner::ReadChar() {
  if (pendingEols_ > 0) {
    ch_ = eol_;
    --pendingEols_;
    return;
  }
  ch_ = decodesUtf8_ ? buffer_->Read() : buffer_->ReadByte();
  if (col_ < INT_MAX) ++col_;
  if (ch_ == '\r' || ch_ == '\n') EndLine();
}

void Scanner::EndLine() {
  if (ch_ == '\r' && buffer_->Peek() != '\n') ch_ = '\n';
  if (ch_ == '\n') {
    if (line_ < INT_MAX) ++line_;
    col_ = 0;
  }
}

inline bool Scanner::InClass(int c, unsigned charClass) const {
  return static_cast<unsigned>(c) < 256 && (classes_[c] & charClass) != 0;
}

// The bytes of class `charClass` at the read position, at most `limit`: the
// characters that ReadChar would return next, each moving one column on.
inline int Scanner::RunLength(unsigned charClass, int limit) const {
  if (pendingEols_ > 0) return 0;  // ReadChar returns line ends first
  const unsigned char* bytes = buffer_->Ahead();
  int n = std::min(buffer_->AheadLength(), limit);
  int i = 0;
  while (i < n && (classes_[bytes[i]] & charClass) != 0) ++i;
  return i;
}

// Passes ch_ and the run of class `charClass` behind it, then reads the next
// character: the same as ReadChar once for each of them.
inline void Scanner::SkipRun(unsigned charClass) {
  int n = RunLength(charClass, INT_MAX);
  buffer_->Skip(n);
  col_ = SaturatingAdd(col_, n);
  ReadChar();
}

// The text of the token being built grows in place, in the current heap block
// behind room for its Token; NewToken puts the Token in front of it.
void Scanner::BeginText() {
  if (static_cast<size_t>(heapEnd_ - heapTop_) < kTokenBytes + 2 * sizeof(wchar_t))
    NewHeapBlock(kHeapBlockSize);
  textLength_ = 0;
  tokenText_ = reinterpret_cast<wchar_t*>(heapTop_ + kTokenBytes);
}

// Room in the block for the Token, `length` characters and the terminator.
inline void Scanner::ReserveText(int length) {
  if (kTokenBytes + (length + 1) * sizeof(wchar_t) > static_cast<size_t>(heapEnd_ - heapTop_))
    MoveTextToNewBlock(length);
}

// Moves the text to a new block with room for `length` characters: one of
// the usual size when it has the room, else one that holds the longest text.
void Scanner::MoveTextToNewBlock(int length) {
  const wchar_t* text = tokenText_;
  int textLength = textLength_;
  bool large = kTokenBytes + (length + 1) * sizeof(wchar_t) > kHeapBlockSize;
  NewHeapBlock(large ? kLargeBlockSize : kHeapBlockSize);  // keeps the current block
  BeginText();
  std::wmemcpy(tokenText_, text, textLength);
  textLength_ = textLength;
}

inline void Scanner::AppendChar() {
  if (textLength_ >= kMaxTokenLength) ScannerFatal("--- Too long token value\n");
  ReserveText(textLength_ + 1);
  tokenText_[textLength_++] = static_cast<wchar_t>(ch_ & 0xFFFF);
  ReadChar();
}

// Appends ch_ and the run of class `charClass` behind it, as far as the
// longest token text allows: the same as AppendChar once for each of them.
inline void Scanner::AppendRun(unsigned charClass) {
  int n =
      textLength_ < kMaxTokenLength ? RunLength(charClass, kMaxTokenLength - textLength_ - 1) : 0;
  if (n == 0) return AppendChar();
  ReserveText(textLength_ + 1 + n);
  tokenText_[textLength_++] = static_cast<wchar_t>(ch_ & 0xFFFF);
  const unsigned char* bytes = buffer_->Ahead();
  for (int i = 0; i < n; ++i) tokenText_[textLength_++] = bytes[i];
  buffer_->Skip(n);
  col_ = SaturatingAdd(col_, n);
  ReadChar();
}

void Scanner::AppendWhile(unsigned charClass) {
  while (InClass(ch_, charClass)) AppendRun(charClass);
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
  int position = SlashPosition(), line = line_, col = col_;
  ReadChar();
  if (ch_ != '/') {
    RestoreSlash(position, line, col);
    return false;
  }
  do { SkipRun(ccLineComment); } while (ch_ != '\n' && ch_ != EndOfFile);
  if (ch_ == EndOfFile) return false;
  pendingEols_ = line_ - line;
  ReadChar();
  return true;
}

// "/*" to the matching "*/"; comments nest. Unterminated, it runs to the end
// of the file.
bool Scanner::BlockComment() {
  int level = 1, position = SlashPosition(), line = line_, col = col_;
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
      SkipRun(ccBlockComment);
    }
  }
}

// The buffer position of ch_, a slash: a character of one byte that ReadChar
// has just read.
int Scanner::SlashPosition() const { return buffer_->GetPos() - 1; }

// Not a comment: read the slash again and put line and column back.
void Scanner::RestoreSlash(int position, int line, int col) {
  buffer_->SetPos(position);
  ReadChar();
  line_ = line;
  col_ = col;
}

void Scanner::SkipBlanksAndComments() {
  for (;;) {
    while (ch_ == ' ' || ch_ == '\t' || ch_ == '\n' || ch_ == '\r') SkipRun(ccBlank);
    if (ch_ == '/' && LineComment()) continue;
    if (ch_ == '/' && BlockComment()) continue;
    return;
  }
}

// ---- tokens ----

Token* Scanner::NextToken() {
  if (ch_ <= ' ' || ch_ == '/') {  // nothing to skip before other characters
    if (ch_ == ' ') ReadChar();    // the commonest gap: one blank
    if (ch_ <= ' ' || ch_ == '/') SkipBlanksAndComments();
  }
  int col = col_, line = line_;
  int state = startStates_.state(ch_);
  int first = ch_;
  BeginText();
  AppendChar();
  int kind = RunAutomaton(state, first);
  return NewToken(kind, col, line, fileName_);
}

inline int Scanner::RunAutomaton(int state, int first) {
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

inline int Scanner::ScanIdentifier() {
  AppendWhile(ccIdentifier);
  return keywords_.get(tokenText_, textLength_, tkIdent);
}

int Scanner::ScanDecimal() {
  AppendWhile(ccDigit);
  return ScanSuffix();
}

// 0x followed by hexadecimal digits, else an octal number (an 8 or 9 ends it).
int Scanner::ScanLeadingZero() {
  if (Accept('x') || Accept('X')) {
    if (!IsHexDigit(ch_)) return unknownKind_;
    AppendWhile(ccHexDigit);
  } else {
    AppendWhile(ccOctalDigit);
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
      AppendRun(ccQuoted);
    }
  }
}

// An operator of the character `first` (already taken): doubled when it
// comes twice (0: it never does), withEqual when '=' follows; a doubled one
// may take '=' as well (doubledEqual, 0: it never does).
int Scanner::ScanOperator(int first, int single, int withEqual, int doubled, int doubledEqual) {
  if (doubled && Accept(first)) return doubledEqual && Accept('=') ? doubledEqual : doubled;
  return Accept('=') ? withEqual : single;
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
    case '.':
      if (!Accept('.')) return tkDot;
      return Accept('.') ? tkEllipsis : unknownKind_;
    case '-':
      if (Accept('>')) return tkArrow;
      return ScanOperator(first, tkMinus, tkMinusEqual, tkMinusMinus);
    case '=': return ScanOperator(first, tkEqual, tkEqualEqual);
    case '+': return ScanOperator(first, tkPlus, tkPlusEqual, tkPlusPlus);
    case '*': return ScanOperator(first, tkTimes, tkTimesEqual);
    case '/': return ScanOperator(first, tkSlash, tkSlashEqual);
    case '%': return ScanOperator(first, tkPercent, tkPercentEqual);
    case '^': return ScanOperator(first, tkBXor, tkBXorEqual);
    case '!': return ScanOperator(first, tkNot, tkNotEqual);
    case '|': return ScanOperator(first, tkBOr, tkBOrEqual, tkOrOr);
    case '&': return ScanOperator(first, tkBAnd, tkBAndEqual, tkAndAnd);
    case '<': return ScanOperator(first, tkLessThan, tkLessEqual, tkShiftLeft, tkLeftEqual);
    case '>': return ScanOperator(first, tkGreatThan, tkGreatEqual, tkShiftRight, tkRightEqual);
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
    if (ch_ == '\n') {
      AppendChar();
      return tkLineMarker;
    }
    AppendRun(ccLineComment);
  }
}

// ---- line markers and file names ----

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

// The token of the text built since BeginText, in front of that text; the
// block's free space starts behind them.
Token* Scanner::NewToken(int kind, int col, int line, const wchar_t* file) {
  tokenText_[textLength_] = 0;
  unsigned char* piece = reinterpret_cast<unsigned char*>(tokenText_) - kTokenBytes;
  size_t bytes = kTokenBytes + (textLength_ + 1) * sizeof(wchar_t);
  heapTop_ = piece + ((bytes + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1));
  return new (piece) Token{kind, col, line, file, tokenText_, nullptr};
}

void Scanner::NewHeapBlock(size_t size) {
  FreeConsumedBlocks();
  HeapBlock* block;
  if (size == kHeapBlockSize && spareBlocks_) {
    block = spareBlocks_;
    spareBlocks_ = block->next;
    --spareCount_;
    block->next = nullptr;
  } else {
    block = AllocateBlock(size);
  }
  currentBlock_->next = block;
  currentBlock_ = block;
  heapTop_ = block->data();
  heapEnd_ = heapTop_ + block->size;
}

Scanner::HeapBlock* Scanner::AllocateBlock(size_t size) {
  void* memory = ::operator new(sizeof(HeapBlock) + size);
  return new (memory) HeapBlock{nullptr, size};
}

void Scanner::FreeBlocks(HeapBlock* block) {
  while (block) {
    HeapBlock* next = block->next;
    ::operator delete(block);
    block = next;
  }
}

// A consumed block of the usual size is kept for reuse while few are kept:
// its memory is likely still in the caches.
void Scanner::ReleaseBlock(HeapBlock* block) {
  if (block->size == kHeapBlockSize && spareCount_ < kMaxSpareBlocks) {
    block->next = spareBlocks_;
    spareBlocks_ = block;
    ++spareCount_;
  } else {
    ::operator delete(block);
  }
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
    auto start = reinterpret_cast<uintptr_t>(keep->data());
    if (address >= start && address < start + keep->size) break;
    keep = keep->next;
  }
  if (!keep) return;
  while (firstBlock_ != keep) {
    HeapBlock* next = firstBlock_->next;
    ReleaseBlock(firstBlock_);
    firstBlock_ = next;
  }
}

}  // namespace Keelo
