// The frame that every production shares: token reading with line markers,
// expected tokens, syntax errors, the symbol sets and the look-ahead resolvers.
#include <climits>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "compiler/parser.h"
#include "compiler/scanner.h"

namespace Keelo {

namespace {

using KindSet = Parser::KindSet;
static_assert(TokenKindCount <= 128, "two words hold every token kind");

constexpr KindSet MakeSet(std::initializer_list<int> kinds,
                          std::initializer_list<KindSet> unions = {}) {
  KindSet set;
  for (int kind : kinds) set.bits[kind >> 6] |= uint64_t{1} << (kind & 63);
  for (const KindSet& other : unions) {
    set.bits[0] |= other.bits[0];
    set.bits[1] |= other.bits[1];
  }
  return set;
}

constexpr KindSet kExpressionStart =
    MakeSet({tkIdent, tkNumber, tkString, tkCharacter, tkOpenParen, tkPlus, tkMinus, tkTimes,
             tkBAnd, tkPlusPlus, tkMinusMinus, tkNot, tkTilde, tkSizeof});
constexpr KindSet kQualifiedType =
    MakeSet({tkIdent, tkVoid, tkStruct, tkEnum, tkUnion, tkSigned, tkUnsigned, tkConst, tkFar,
             tkVolatile, tkLong, tkInt, tkChar, tkShort});
constexpr KindSet kDeclarationStart = MakeSet(
    {tkIdent, tkVoid, tkStruct, tkEnum, tkUnion, tkExtern, tkRegister, tkAuto, tkStatic, tkSigned,
     tkUnsigned, tkConst, tkFar, tkVolatile, tkLong, tkInt, tkChar, tkTypedef, tkShort});
constexpr KindSet kKeywordStatement = MakeSet(
    {tkOpenBrace, tkIf, tkDo, tkWhile, tkFor, tkSwitch, tkGoto, tkBreak, tkContinue, tkReturn});
constexpr KindSet kExpressionStatement = MakeSet({tkSemicolon}, {kExpressionStart});

}  // namespace

// The fifteen symbol sets, in the order of Parser::SymbolSet.
constinit const KindSet Parser::kSymbolSetMembers[Parser::kSymbolSets] = {
    MakeSet({tkEOF}),
    kExpressionStart,
    MakeSet({tkLessThan, tkGreatThan, tkLessEqual, tkGreatEqual}),
    kQualifiedType,
    MakeSet({tkIdent, tkVoid, tkStruct, tkEnum, tkUnion, tkSigned, tkUnsigned, tkLong, tkInt,
             tkChar, tkShort}),
    MakeSet({tkLong, tkInt, tkChar, tkShort}),
    MakeSet({tkSigned, tkUnsigned, tkLong, tkInt, tkChar, tkShort}),
    MakeSet({tkIdent, tkOpenParen, tkSemicolon, tkComma, tkTimes}),
    kDeclarationStart,
    MakeSet({tkSemicolon}, {kExpressionStart, kDeclarationStart, kKeywordStatement}),
    MakeSet({tkExtern, tkRegister, tkAuto, tkStatic, tkTypedef}),
    MakeSet({}, {kExpressionStart, kQualifiedType}),
    kExpressionStatement,
    kKeywordStatement,
    MakeSet({}, {kExpressionStatement, kKeywordStatement}),
};

namespace {

// "=" and the compound assignments.
bool IsAssignmentKind(int kind) {
  return kind == tkEqual || (kind >= tkPlusEqual && kind <= tkBXorEqual);
}

// Tokens that end the expression a resolver walks over.
bool EndsExpression(int kind) {
  switch (kind) {
    case tkEOF:
    case tkComma:
    case tkColon:
    case tkSemicolon:
    case tkOpenBrace:
    case tkClosedBrace:
    case tkClosedParen:
    case tkClosedBracket: return true;
    default: return false;
  }
}

// From p, moves over blanks and tabs (blanks true) or over everything else.
const wchar_t* SkipBlanks(const wchar_t* p, bool blanks) {
  while (*p && ((*p == L' ' || *p == L'\t') == blanks)) ++p;
  return p;
}

// Whether the token cuts a group opened by `open` short.
bool CutsGroup(int kind, int open) {
  return kind == tkEOF || (open != tkOpenBrace &&
                           (kind == tkSemicolon || kind == tkOpenBrace || kind == tkClosedBrace));
}

// The same walk from a cursor that is not on an `open` token, recording nothing.
Token* WalkUnrecordedGroup(Scanner& scanner, int open, int close) {
  for (int depth = 1;;) {
    Token* tk = scanner.Peek();
    if (tk->kind == open) {
      ++depth;
    } else if (tk->kind == close) {
      if (--depth == 0) return tk;
    } else if (CutsGroup(tk->kind, open)) {
      return tk;
    }
  }
}

// Gives every group still entered, from `innermost` out to `outermost`, the
// token where they end; the groups entered are chained through groupEnd.
void EndEnteredGroups(Token* innermost, Token* outermost, Token* end) {
  for (Token* group = innermost; group;) {
    Token* enclosing = group->groupEnd;
    group->groupEnd = end;
    if (group == outermost) return;
    group = enclosing;
  }
}

// Peeks from the token at the scanner's cursor (`outermost`, an `open` token)
// to the token where its group ends and returns that token. Each group entered
// on the way records its end, and a group whose end is known is passed at once.
Token* WalkGroup(Scanner& scanner, int open, int close, Token* outermost) {
  Token* innermost = outermost;  // the groups entered, chained through groupEnd
  outermost->groupEnd = nullptr;
  for (;;) {
    Token* tk = scanner.Peek();
    int kind = tk->kind;
    if (kind == open) {
      if (Token* end = tk->groupEnd) {
        scanner.ResumeLookahead(end);
        if (end->kind == close) continue;
        EndEnteredGroups(innermost, outermost, end);
        return end;
      }
      tk->groupEnd = innermost;
      innermost = tk;
    } else if (kind == close) {
      Token* group = innermost;
      innermost = group->groupEnd;
      group->groupEnd = tk;
      if (group == outermost) return tk;
    } else if (CutsGroup(kind, open)) {
      EndEnteredGroups(innermost, outermost, tk);
      return tk;
    }
  }
}

}  // namespace

// ---- token reading ----

void Parser::ApplyLineMarkers() {
  do {
    ParseLineDirective(lookahead->text);
    // Keep a private copy of the token consumed before the marker, so that
    // diagnostics referring to it stay valid.
    KeepLastToken();
    lookahead = t;
    ReadToken();
  } while (lookahead->kind > lastTerminal);
  CountGrammarToken();
}

// A reported syntax error ends the parse of the file; below the error distance
// nothing is printed.
void Parser::SyntaxError(int n) {
  if (errorDistance >= minErrorDistance) {
    std::wstring text = SyntaxErrorText(DisplayNames(), SyntaxErrorTable(n), n);
    errors.SyntaxError(n + 1, lookahead->file ? lookahead->file : L"", lookahead->line,
                       lookahead->col, text);
  }
  errorDistance = 0;
}

// EndOfStatement: ';'
void Parser::EndOfStatement() {
  Expect(tkSemicolon);
  RecordLine();
}

// File: TranslationUnit EOF
void Parser::Parse() {
  BeginParse();
  TranslationUnit();
  Expect(tkEOF);
}

void Parser::BeginParse() {
  // Tokens name the file by a text that outlives this file's scanner.
  scanner->AdoptFileName(InternFileName(scanner->FileName()));
  t = nullptr;
  lookahead = &dummyToken;
  Get();
}

// "#", blanks, the word line, blanks, the line number, blanks, a quoted file
// name, the line end. A marker without a quoted name only renumbers.
void Parser::ParseLineDirective(const wchar_t* text) {
  const wchar_t* p = SkipBlanks(text + 1, true);
  p = SkipBlanks(p, false);
  p = SkipBlanks(p, true);
  const wchar_t* numberEnd = SkipBlanks(p, false);
  int number = WideToInt32(std::wstring(p, numberEnd).c_str());

  const wchar_t* name = SkipBlanks(numberEnd, true);
  const wchar_t* end = name + WideLength(name);
  if (end > name && end[-1] == L'\n') --end;
  if (end > name && end[-1] == L'\r') --end;
  while (end > name && (end[-1] == L' ' || end[-1] == L'\t')) --end;

  const wchar_t* fileName = scanner->FileName();
  if (end - name >= 2 && name[0] == L'"' && end[-1] == L'"') {
    int length = 0;
    std::wstring decoded = UnescapeLiteral(std::wstring(name, end).c_str(), length);
    fileName = InternFileName(decoded.c_str());  // a name ends at its first NUL
  }
  scanner->SetLine(fileName, number);
}

// ---- resolvers ----

bool Parser::NamesTypeObject(const Token* token) const {
  if (token->kind != tkIdent || !environment) return false;
  const StrongRef<Object>& object = environment->Find(token->text, false);
  return !environment->IsUndef(object) && object->kind == OK_TYPE;
}

// Skipping a group: the nesting count of `open` and `close` returns to zero.
// End of file cuts any group; a parenthesis or bracket group is also cut by a
// semicolon or a brace. A group's end, once found, is kept in its opening
// token, as the resolvers skip the same groups again and again.
bool Parser::SkipGroup(int open, int close) {
  Token* start = scanner->LookaheadCursor();
  if (start->kind != open) return WalkUnrecordedGroup(*scanner, open, close)->kind == close;
  if (!start->groupEnd) return WalkGroup(*scanner, open, close, start)->kind == close;
  scanner->ResumeLookahead(start->groupEnd);
  return start->groupEnd->kind == close;
}

// Each token is examined in order: `decides` first, then the end of the
// expression, then the group it opens. What earlier walks from the same
// look-ahead passed is examined again from the record, without peeking.
int Parser::ExpressionAheadStop(bool (*decides)(int kind)) {
  ExpressionWalk& walk = expressionWalk;
  if (walk.tokensRead != tokensRead) {
    walk.tokensRead = tokensRead;
    walk.passed.clear();
    walk.next = lookahead;
    walk.ended = false;
  }
  for (int kind : walk.passed)
    if (decides(kind)) return kind;
  if (walk.ended) return decides(walk.endKind) ? walk.endKind : -1;
  scanner->ResumeLookahead(walk.next);
  for (Token* tk = walk.next;; tk = scanner->Peek()) {
    int kind = tk->kind;
    walk.next = tk;
    if (decides(kind)) return kind;
    if (EndsExpression(kind) || (kind == tkOpenParen && !SkipGroup(tkOpenParen, tkClosedParen)) ||
        (kind == tkOpenBracket && !SkipGroup(tkOpenBracket, tkClosedBracket))) {
      walk.ended = true;
      walk.endKind = kind;
      return -1;
    }
    walk.passed.push_back(kind);
  }
}

// An assignment operator decides; everything else inside the expression is
// passed.
bool Parser::IsAssignment() { return ExpressionAheadStop(IsAssignmentKind) != -1; }

// "?" decides for, an assignment operator against.
bool Parser::IsConditional() {
  return ExpressionAheadStop([](int kind) {
           return kind == tkQuestionMark || IsAssignmentKind(kind);
         }) == tkQuestionMark;
}

bool Parser::IsFunctionDecl() {
  if (!IsTypeName()) return false;
  scanner->ResetLookahead();
  for (const Token* tk = lookahead;; tk = scanner->Peek()) {
    switch (tk->kind) {
      case tkEOF:
      case tkSemicolon: return false;
      case tkStruct:
      case tkUnion:
      case tkEnum:
        if (scanner->Peek()->kind == tkEOF) return false;  // the tag
        break;
      case tkOpenBrace:
        if (!SkipGroup(tkOpenBrace, tkClosedBrace)) return false;
        break;
      case tkIdent:
        if (!NamesTypeObject(tk)) return scanner->Peek()->kind == tkOpenParen;
        break;
      default: break;
    }
  }
}

bool Parser::IsLabel() {
  if (lookahead->kind != tkIdent) return false;
  scanner->ResetLookahead();
  return scanner->Peek()->kind == tkColon;
}

bool Parser::IsNotLastComma() {
  if (lookahead->kind != tkComma) return false;
  scanner->ResetLookahead();
  return scanner->Peek()->kind != tkClosedBrace;
}

bool Parser::IsTypeKeyword() const {
  switch (lookahead->kind) {
    case tkVoid:
    case tkStruct:
    case tkEnum:
    case tkUnion:
    case tkExtern:
    case tkRegister:
    case tkAuto:
    case tkStatic:
    case tkSigned:
    case tkUnsigned:
    case tkConst:
    case tkFar:
    case tkVolatile:
    case tkLong:
    case tkInt:
    case tkChar:
    case tkShort: return true;
    default: return false;
  }
}

bool Parser::IsTypeName() { return IsTypeKeyword() || NamesTypeObject(lookahead); }

bool Parser::IsExpression() {
  if (IsTypeKeyword()) return false;
  switch (lookahead->kind) {
    case tkSemicolon: return true;
    case tkOpenBrace:
    case tkTypedef:
    case tkIf:
    case tkDo:
    case tkWhile:
    case tkFor:
    case tkSwitch:
    case tkGoto:
    case tkBreak:
    case tkContinue:
    case tkReturn: return false;
    case tkIdent:
      if (NamesTypeObject(lookahead)) return false;
      scanner->ResetLookahead();
      return scanner->Peek()->kind != tkColon;
    default: return true;
  }
}

bool Parser::IsPostIncDec() {
  auto isIncDec = [](int kind) { return kind == tkPlusPlus || kind == tkMinusMinus; };
  if (lookahead->kind == tkOpenParen) {
    scanner->ResetLookahead();
    return SkipGroup(tkOpenParen, tkClosedParen) && isIncDec(scanner->Peek()->kind);
  }
  if (lookahead->kind != tkIdent) return false;
  scanner->ResetLookahead();
  for (;;) {
    int kind = scanner->Peek()->kind;
    if (isIncDec(kind)) return true;
    if (kind == tkOpenBracket) {
      if (!SkipGroup(tkOpenBracket, tkClosedBracket)) return false;
    } else if (kind == tkOpenParen) {
      if (!SkipGroup(tkOpenParen, tkClosedParen)) return false;
    } else if (kind == tkDot || kind == tkArrow) {
      if (scanner->Peek()->kind != tkIdent) return false;
    } else {
      return false;
    }
  }
}

Parser::NestingGuard::NestingGuard(Parser& parser) : parser_(parser) {
  if (parser_.nesting >= kMaxNesting)
    parser_.SelectionCheckFailed("nesting deeper than 512 levels", __LINE__, __PRETTY_FUNCTION__);
  ++parser_.nesting;
}

}  // namespace Keelo
