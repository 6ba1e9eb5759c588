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
  // Bytes of one heap block for tokens and texts: room for the longest token
  // text (32767 characters and the terminator).
  static constexpr int kMaxTokenLength = 32767;
  static constexpr size_t kHeapBlockSize = (kMaxTokenLength + 1) * sizeof(wchar_t);

  // Opens the file (the name's characters as Latin-1 bytes). A file that cannot
  // be opened, or an illegal byte order mark, ends the process. The scanner
  // keeps the pointer to the name, not a copy.
  explicit Scanner(const wchar_t* fileName);
  ~Scanner();
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  // The next token (line markers included); it becomes the last delivered one.
  Token* Scan();
  // The next grammar token behind the look-ahead cursor, passing over line
  // markers; moves the cursor to it.
  Token* Peek();
  // Sets the look-ahead cursor back to the last delivered token.
  void ResetLookahead();
  // Renumbers after a line marker: the line after the marker (the last
  // delivered token) becomes `lineNumber` of `fileName`, and the tokens already
  // scanned behind the marker move with it.
  void SetLine(const wchar_t* fileName, int lineNumber);
  // Replaces the current file name by an equal text that lives longer, in the
  // scanner and in every token that refers to the old pointer.
  void AdoptFileName(const wchar_t* stableName);

  const wchar_t* FileName() const { return fileName_; }
  Token* LastToken() const { return lastToken_; }

 private:
  struct HeapBlock {
    alignas(std::max_align_t) unsigned char data[kHeapBlockSize];
    HeapBlock* next;
  };

  void Init();
  void EnterStartStates();
  void EnterKeywords();
  void ReadChar();
  void AppendChar();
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
  int ScanLineMarker();

  void* HeapAlloc(size_t bytes);
  void NewHeapBlock();
  void FreeConsumedBlocks();
  Token* NewToken();
  wchar_t* StoreText();

  HeapBlock* firstBlock_ = nullptr;
  HeapBlock* currentBlock_ = nullptr;
  unsigned char* heapTop_ = nullptr;
  unsigned char* heapEnd_ = nullptr;

  int eol_ = 10;
  int eofKind_ = tkEOF;
  int unknownKind_ = tkUnknown;
  int maxKind_ = LastTerminal;
  StartStates startStates_;
  KeywordMap keywords_;

  Token* token_ = nullptr;       // the token being built
  wchar_t* tokenText_ = nullptr;  // its growing text
  int textCapacity_ = 0;
  int textLength_ = 0;

  Token* lastToken_ = nullptr;   // last token delivered by Scan
  Token* prevToken_ = nullptr;   // the one delivered before it (the parser's last consumed token)
  Token* peekToken_ = nullptr;   // look-ahead cursor

  int ch_ = 0;          // current character
  int pos_ = 0;         // buffer position of ch_
  int line_ = 1;
  int col_ = 0;
  int pendingEols_ = 0;
  const wchar_t* fileName_ = nullptr;
  Buffer* buffer_ = nullptr;
  bool decodesUtf8_ = false;  // buffer_ is a UTF8Buffer (the file began with a BOM)
};

}  // namespace Keelo
