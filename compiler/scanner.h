// The scanner: cuts one preprocessed source file into tokens for the parser,
// keeps line and column counts, and lets the parser look ahead any number of
// tokens. One scanner exists per compiled file.
#pragma once

#include <cstddef>

#include "compiler/buffer.h"
#include "compiler/keyword_map.h"
#include "compiler/start_states.h"
#include "compiler/token.h"

namespace Keelo {

class Scanner {
 public:
  // Tokens and their texts are carved from heap blocks of kHeapBlockSize
  // bytes (16 KB with the block's header), small enough to stay in the
  // processor's caches while they are reused; a text too long for one gets a
  // block of kLargeBlockSize, the room for a token with the longest text
  // (32767 characters and the terminator).
  static constexpr int kMaxTokenLength = 32767;
  static constexpr size_t kTokenBytes =
      (sizeof(Token) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
  static constexpr size_t kHeapBlockSize = 16384 - 2 * alignof(std::max_align_t);
  static constexpr size_t kLargeBlockSize = kTokenBytes + (kMaxTokenLength + 1) * sizeof(wchar_t);

  // Opens the file (the name's characters as Latin-1 bytes). A file that cannot
  // be opened, or an illegal byte order mark, ends the process. The scanner
  // keeps the pointer to the name, not a copy.
  explicit Scanner(const wchar_t* fileName);
  ~Scanner();
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  // The next token (line markers included); it becomes the last delivered one.
  Token* Scan() {
    if (!lastToken_->next) lastToken_->next = NextToken();
    prevToken_ = lastToken_;
    lastToken_ = peekToken_ = lastToken_->next;
    return lastToken_;
  }
  // The next grammar token behind the look-ahead cursor, passing over line
  // markers; moves the cursor to it.
  Token* Peek() {
    do {
      if (!peekToken_->next) peekToken_->next = NextToken();
      peekToken_ = peekToken_->next;
    } while (peekToken_->kind > maxKind_);
    return peekToken_;
  }
  // Sets the look-ahead cursor back to the last delivered token.
  void ResetLookahead() { peekToken_ = lastToken_; }
  // Sets the look-ahead cursor to a token already scanned behind the last
  // delivered one, so that Peek goes on after it.
  void ResumeLookahead(Token* at) { peekToken_ = at; }
  // The token that Peek returned last (the last delivered one after
  // ResetLookahead).
  Token* LookaheadCursor() const { return peekToken_; }
  // Renumbers after a line marker: the line after the marker (the last
  // delivered token) becomes `lineNumber` of `fileName`, and the tokens already
  // scanned behind the marker move with it.
  void SetLine(const wchar_t* fileName, int lineNumber);
  // Replaces the current file name by an equal text that lives longer, in the
  // scanner and in every token that refers to the old pointer.
  void AdoptFileName(const wchar_t* stableName);

  const wchar_t* FileName() const { return fileName_; }

 private:
  // A block's header; its `size` bytes of data follow it.
  struct alignas(std::max_align_t) HeapBlock {
    HeapBlock* next;
    size_t size;
    unsigned char* data() { return reinterpret_cast<unsigned char*>(this + 1); }
  };
  static constexpr int kMaxSpareBlocks = 2;

  void Init();
  void EnterStartStates();
  void EnterKeywords();
  void ReadChar();
  void EndLine();
  bool InClass(int c, unsigned charClass) const;
  int RunLength(unsigned charClass, int limit) const;
  void SkipRun(unsigned charClass);
  void BeginText();
  void ReserveText(int length);
  void MoveTextToNewBlock(int length);
  void AppendChar();
  void AppendRun(unsigned charClass);
  void AppendWhile(unsigned charClass);
  int SlashPosition() const;
  bool Accept(int c);
  bool LineComment();
  bool BlockComment();
  void RestoreSlash(int position, int line, int col);
  void SkipBlanksAndComments();
  Token* NextToken();
  int RunAutomaton(int state, int first);
  int ScanIdentifier();
  int ScanDecimal();
  int ScanLeadingZero();
  int ScanSuffix();
  int ScanQuoted(int quote, int kind);
  int ScanPunctuation(int first);
  int ScanOperator(int first, int single, int withEqual, int doubled = 0, int doubledEqual = 0);
  int ScanLineMarker();

  void NewHeapBlock(size_t size);
  static HeapBlock* AllocateBlock(size_t size);
  static void FreeBlocks(HeapBlock* block);
  void ReleaseBlock(HeapBlock* block);
  void FreeConsumedBlocks();
  Token* NewToken(int kind, int col, int line, const wchar_t* file);

  HeapBlock* firstBlock_ = nullptr;
  HeapBlock* currentBlock_ = nullptr;
  HeapBlock* spareBlocks_ = nullptr;  // freed blocks of kHeapBlockSize kept for reuse
  int spareCount_ = 0;
  unsigned char* heapTop_ = nullptr;
  unsigned char* heapEnd_ = nullptr;

  int eol_ = 10;
  int eofKind_ = tkEOF;
  int unknownKind_ = tkUnknown;
  int maxKind_ = LastTerminal;
  StartStates startStates_;
  KeywordMap keywords_;

  wchar_t* tokenText_ = nullptr;  // the growing text of the token being built, in the heap
  int textLength_ = 0;

  Token* lastToken_ = nullptr;  // last token delivered by Scan
  Token* prevToken_ = nullptr;  // the one delivered before it (the parser's last consumed token)
  Token* peekToken_ = nullptr;  // look-ahead cursor

  int ch_ = 0;  // current character
  int line_ = 1;
  int col_ = 0;
  int pendingEols_ = 0;
  const wchar_t* fileName_ = nullptr;
  Buffer* buffer_ = nullptr;
  bool decodesUtf8_ = false;                // buffer_ is a UTF8Buffer (the file began with a BOM)
  const unsigned char* classes_ = nullptr;  // the classes of each byte, for bytes or for UTF-8
};

}  // namespace Keelo
