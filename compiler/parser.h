// The compilation state: one Parser owns the environment, the three code
// generators, the scanner of the file being compiled and the debug-line file.
// Its member routines are spread over one source file per job; each group of
// declarations below names the file that defines it.
#pragma once

#include <climits>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "compiler/environment.h"
#include "compiler/error_manager.h"
#include "compiler/generator.h"
#include "compiler/message_numbers.h"
#include "compiler/safeptr.h"
#include "compiler/scanner.h"
#include "compiler/stack_value.h"
#include "compiler/token.h"

namespace Keelo {

class Scanner;

class Parser {
 public:
  // ==== compilation state and fields (parser.cpp) ====
  // A fresh state: no scanner, no tokens, no Environment or Generators yet
  // (Compile_Init makes them), the display names filled.
  Parser();
  ~Parser();
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  int lastTerminal = kLastTerminal;
  Token dummyToken;  // owns its text ("Dummy Token" when made)
  int errorDistance = 2;
  int minErrorDistance = 2;
  Scanner* scanner = nullptr;  // the file being compiled; owned, set by Compile_File
  Errors errors;
  Token* t = nullptr;          // the token consumed last
  Token* lookahead = nullptr;  // the next token
  int suppressedWarning = 0;
  int runtimeVersion = 255;
  bool recordDebugLines = false;  // in link mode
  std::string debugText;          // the debug-line file's text, made by the link
  bool stackCheck = true;
  std::unique_ptr<Generator> codeGen;
  std::unique_ptr<Generator> initGen;
  std::unique_ptr<Environment> environment;
  std::unique_ptr<Generator> imageGen;  // link mode only
  wchar_t numberText[32] = {};
  // Interned source file names; tokens and debug-line entries point into it
  // (set nodes never move), so the names outlive every scanner.
  std::set<std::wstring> fileNames;

  // The interned copy of a file name.
  const wchar_t* InternFileName(const std::wstring& name);
  // Makes the Environment, the initialisation and code Generators and opens
  // "$public"; in link mode also the image Generator, the start-up code and
  // the debug-line file.
  void InitState(bool link);
  // The display names of the syntax messages, shared by every Parser: filled
  // on the first syntax error of the process, never changed.
  static const DisplayNameMap& DisplayNames();
  // Keeps the last consumed token valid after its scanner is gone: copies it
  // into dummyToken (text included) and forgets the look-ahead.
  void KeepLastToken();
  // Releases the scanner of the file being compiled, if any.
  void ReleaseScanner();
  // Diagnostics at the last consumed token: Error prints, counts and throws;
  // Warning prints unless its number is suppressedWarning.
  [[noreturn]] void Error(ErrorNumber number, const MessageArgs& values = {});
  void Warning(WarningNumber number, const MessageArgs& values = {});
  // Error with the texts of two types, the first one made first.
  [[noreturn]] void TypePairError(ErrorNumber number, const TypeRef& first, const TypeRef& second);

  // ==== nesting bound (parser_frame.cpp) ====
  // The recursive productions (expressions, statements, declarators,
  // structures) each hold a NestingGuard while they run. Past kMaxNesting
  // levels the file stops with an internal-check report, so that hostile
  // input cannot exhaust the stack or make block names grow without bound.
  static constexpr int kMaxNesting = 512;
  int nesting = 0;
  class NestingGuard {
   public:
    explicit NestingGuard(Parser& parser);
    ~NestingGuard() { --parser_.nesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

   private:
    Parser& parser_;
  };

  // ==== parser frame: Get, Expect, syntax errors, look-ahead resolvers (parser_frame.cpp) ====
  // Symbol sets that productions test the look-ahead against (InSymbolSet).
  enum SymbolSet : int {
    ssEndOfFile = 0,
    ssExpressionStart = 1,
    ssRelational = 2,
    ssQualifiedType = 3,
    ssSimpleType = 4,
    ssIntegerKeyword = 5,
    ssIntegerType = 6,
    ssMemberDeclarator = 7,
    ssDeclarationStart = 8,
    ssBlockItem = 9,
    ssStorageClass = 10,
    ssExpressionOrType = 11,
    ssExpressionStatement = 12,
    ssKeywordStatement = 13,
    ssStatement = 14,
    kSymbolSets = 15,
  };
  // Consumes one token: t becomes the look-ahead and the look-ahead the next
  // grammar token; line markers on the way are applied. Inline, as every
  // production calls it for nearly every token.
  void Get() {
    ReadToken();
    if (lookahead->kind > lastTerminal) return ApplyLineMarkers();
    CountGrammarToken();
  }
  // Get when the look-ahead has this kind, else the "expected" syntax error.
  void Expect(int kind) {
    if (lookahead->kind == kind)
      Get();
    else
      SyntaxError(kind);
  }
  // The steps of Get: the scanner's next token into the look-ahead; the
  // error distance counting a grammar token; the rest of Get when the
  // look-ahead is a line marker.
  void ReadToken() {
    t = lookahead;
    lookahead = scanner->Scan();
    ++tokensRead;
  }
  void CountGrammarToken() {
    if (errorDistance < INT_MAX) ++errorDistance;
  }
  void ApplyLineMarkers();
  // Reports syntax error n (printed as S(n+1)) at the look-ahead and throws.
  void SyntaxError(int n);
  // A set of token kinds (0-85), one bit each.
  struct KindSet {
    uint64_t bits[2] = {0, 0};
    bool Has(int kind) const {
      auto k = static_cast<unsigned>(kind);
      return k < TokenKindCount && ((bits[k >> 6] >> (k & 63)) & 1) != 0;
    }
  };
  static const KindSet kSymbolSetMembers[kSymbolSets];  // the members of each set
  // Whether the look-ahead's kind is in the symbol set.
  bool InSymbolSet(int set) const {
    return set >= 0 && set < kSymbolSets && lookahead &&
           kSymbolSetMembers[set].Has(lookahead->kind);
  }
  // Expects ";" and records the statement's debug-line entry.
  void EndOfStatement();
  // Parses one file with the scanner that Compile_File set.
  void Parse();
  // Starts reading the scanner's tokens: no token consumed, the first grammar
  // token in the look-ahead.
  void BeginParse();
  // Applies a line marker's text ("#line N \"file\"" and the line end).
  void ParseLineDirective(const wchar_t* text);
  // Look-ahead resolvers: each decides without consuming anything.
  bool IsAssignment();
  bool IsConditional();
  bool IsFunctionDecl();
  bool IsLabel();
  bool IsNotLastComma();
  bool IsExpression();
  bool IsTypeKeyword() const;
  bool IsTypeName();
  bool IsPostIncDec();
  // Whether the token is an identifier that names a type object.
  bool NamesTypeObject(const Token* token) const;
  // Peeks past the group opened by the current token (open/close kinds).
  bool SkipGroup(int open, int close);
  // Walks the expression that starts at the look-ahead (groups in parentheses
  // and brackets skipped) and returns the kind of the first token for which
  // `decides` is true, or -1 when the expression ends first (end of file, a
  // comma, colon, semicolon, brace, closing parenthesis or bracket, or a
  // group cut short). Consumes nothing.
  int ExpressionAheadStop(bool (*decides)(int kind));
  // What the walks of ExpressionAheadStop found from the current look-ahead:
  // the resolvers of the assignment, conditional and logical levels ask about
  // the same tokens, and a later walk goes on where an earlier one stopped.
  struct ExpressionWalk {
    uint64_t tokensRead = ~uint64_t{0};  // the Get that made this look-ahead
    std::vector<int> passed;             // kinds passed at the top level (groups skipped)
    Token* next = nullptr;               // the token to examine next
    bool ended = false;                  // the walk met the end of the expression at next
    int endKind = 0;                     // the kind of that token
  };
  ExpressionWalk expressionWalk;
  uint64_t tokensRead = 0;  // tokens that Get has read, line markers included

  // ==== code selection (code_selection.cpp) ====
  // Stack values, loads, stores, conversions, SetAddr.
  // The opcode of an operator token for the width and signedness given.
  int toCode(int op, bool isLong, bool isSigned);
  // Emission by size: B form for 1 byte, word for 2, L for 4, N otherwise.
  void Lift(int size);
  void Drop(StackValue& sval);
  void DiscardValue(int start, StackValue& sval, bool sideEffects);
  // DiscardValue that leaves the caller's description of the value as it is.
  void DiscardCopy(int start, const StackValue& sval, bool sideEffects);
  void LoadVar(const StrongRef<Type>& t, CodePosition* pos = nullptr);
  void StoreVar(const StrongRef<Type>& t);
  void ExchangeVar(const StrongRef<Type>& t);
  void InitVar(const StrongRef<Type>& t);
  void InitConst(uint32_t value, const StrongRef<Type>& t);
  // Object addresses into the code, or into the initialisation code. The
  // forms taking a strong pointer serve callers that hold the object.
  void ToAbsoluteAddress(int offset, const WeakRef<Object>& obj);
  void ToAbsoluteAddress(int offset, const StrongRef<Object>& obj);
  void ToInitAbsoluteAddress(int offset, const StrongRef<Object>& obj);
  void SetAddr(const WeakRef<Object>& obj, int address);
  void SetAddr(const StrongRef<Object>& obj, int address);
  void SetAddrs(const std::vector<StrongRef<Object>>& objects, const std::vector<int>& addresses);
  // Values and conversions; their results take their basic types from here.
  SharedTypes sharedTypes;
  void LoadValue(StackValue& sval, CodePosition* pos = nullptr);
  void ToRValue(StackValue& sval, const StrongRef<Type>& dest);
  void Dereference(StackValue& sval);
  void PushSureConversion(StackValue& from, const StrongRef<Type>& toType);
  void PushSureConversion(CodePosition& addr, StackValue& from, const StrongRef<Type>& toType);
  void Resolve(StackValue& sval1, StackValue& sval2, CodePosition& addr);
  void ResolveShift(StackValue& sval1, StackValue& sval2, CodePosition& addr);
  void ResolveToBool(StackValue& sval);
  void ResolveUnary(StackValue& sval);
  // Constant folding.
  void ReplaceFilled(StackValue& result, int op, int start, StackValue& sval1, StackValue& sval2);
  void ReplaceFilledResult(int start, bool sideEffects, StackValue& sval);
  bool CompareTypes(bool warn, const StrongRef<Type>& expected, const StrongRef<Type>& found);
  StrongRef<Object> DeclareObject(Decl& decl, int storage);
  // Texts of messages.
  const wchar_t* NumberText(int n);
  std::wstring ObjectName(const StackValue& sval);
  // A CodePosition at a code offset and the look-ahead token's source point.
  CodePosition MarkPosition(int offset);
  // A code-selection check failed: the report names the routine and the
  // last consumed token.
  [[noreturn]] void SelectionCheckFailed(const char* condition, int line, const char* routine);
  // An error reported at a recorded source point.
  [[noreturn]] void ErrorAt(const CodePosition& pos, ErrorNumber number);

  // ==== operands, calls, literals (parser_operands.cpp), unary operators (parser_unary.cpp) ====
  // LValue: BasicLValue { '[' AssignExpr ']' | '.' Ident | '->' Ident | FunctionCall }
  void LValue(StackValue& sval, bool needValue, bool& sideEffects);
  // BasicLValue: Ident | String | '(' Expr ')' | '(' TypeName ')'
  void BasicLValue(StackValue& sval, bool& castPending, bool& sideEffects);
  // FunctionCall: '(' [ AssignExpr { ',' AssignExpr } ] ')'
  void FunctionCall(StackValue& sval, int start);
  // ConstValue: Number | Character
  void ConstValue(StackValue& sval, bool needValue, bool& sideEffects);
  void NumberConst(uint32_t& value, int& kind);
  void CharConst(uint32_t& value, int& kind);
  void StringConst(std::wstring& text, int& length);
  void Ident(std::wstring& name);
  std::wstring_view IdentText();
  // Decodes a literal's text between its quotes; length counts the final 0.
  std::wstring UnescapeLiteral(const wchar_t* text, int& length);
  // Factor: ('*'|'-'|'+'|'~'|'!'|'&'|'++'|'--') Factor | 'sizeof' '(' SizeOf ')' | Base
  void Factor(StackValue& sval, bool needValue, bool& sideEffects);
  // Base: LValue ('++'|'--') | LValue | ConstValue
  void Base(StackValue& sval, bool needValue, bool& sideEffects);
  // SizeOf: Expr | TypeName
  void SizeOf(StackValue& sval);
  // Set by the number conversions when a literal does not fit.
  bool overflow = false;
  // Steps of the postfix forms and calls.
  void Index(StackValue& sval, int start, bool& sideEffects);
  void Member(StackValue& sval, int start, bool sideEffects);
  void CastOperand(StackValue& sval, bool& sideEffects);
  void Arguments(const StrongRef<ParamNode>& params);
  void AddDisplacement(const StackValue& lvalue, int32_t bytes);
  void ScaleIndex(int size, bool isFar);
  void CollapseAddress(StackValue& sval, int start, bool sideEffects);
  void IncDec(StackValue& sval, int op, bool prefix, bool needValue);

  // ==== binary, conditional, assignment and comma expressions (parser_binary.cpp) ====
  // Expr: AssignExpr { ',' AssignExpr }
  void Expr(StackValue& sval, bool needValue, bool& sideEffects);
  // AssignExpr: QuestionExpr AssignOp AssignExpr | QuestionExpr
  void AssignExpr(StackValue& sval, bool needValue, bool& sideEffects);
  // QuestionExpr: OrExpr '?' QuestionExpr ':' QuestionExpr | OrExpr
  void QuestionExpr(StackValue& sval, bool needValue, bool& sideEffects);
  // QuestionExpr once it is known whether a '?' lies ahead and that an
  // expression starts at the look-ahead.
  void ConditionalLevel(bool conditional, StackValue& sval, bool needValue, bool& sideEffects);
  // OrExpr: AndExpr { '||' AndExpr }
  void OrExpr(StackValue& sval, bool needValue, bool& sideEffects);
  // AndExpr: BitOrExpr { '&&' BitOrExpr }
  void AndExpr(StackValue& sval, bool needValue, bool& sideEffects);
  // The operator productions: each consumes its operator and returns its kind.
  int AssignOp();
  int EqOp();
  int CompOp();
  int ShiftOp();
  int MulOp();
  int AddOp();
  // The left-associative two-operand levels from the one of precedence
  // `lowest` up, and the step that combines two operands of one level.
  struct BinaryLevel;
  struct BinaryStep;
  void BinaryLevelLoop(int lowest, StackValue& sval, bool needValue, bool& sideEffects);
  void Multiply(BinaryStep& step);
  void Additive(BinaryStep& step);
  void PointerDifference(BinaryStep& step);
  void PointerPlusInteger(BinaryStep& step);
  void IntegerPlusPointer(BinaryStep& step);
  void Shift(BinaryStep& step);
  void Compare(BinaryStep& step);
  void Arithmetic(BinaryStep& step);
  bool FoldConstants(BinaryStep& step);
  void EmitOperation(BinaryStep& step, const StrongRef<Type>& operandType,
                     const StrongRef<Type>& resultType);
  void ShiftByPowerOfTwo(BinaryStep& step, int count);
  // '&&' and '||': the short-circuit levels.
  void LogicalLevel(int op, StackValue& sval, bool needValue, bool& sideEffects);
  // Whether '&&' or '||' follows at the top level of the expression ahead.
  bool LogicalOperatorAhead();
  // The compound assignments (op=) once the right operand is parsed;
  // `leftLoaded`: the copy of the address and the left value were emitted
  // in front of the right operand already (LoadsLeftFirst).
  void CompoundAssign(int op, StackValue& left, StackValue& right, CodePosition& pos,
                      bool rightEffects, bool leftLoaded);
  // Whether a compound assignment needs the left value whatever the right
  // operand turns out to be, so that it can be loaded before that is parsed.
  bool LoadsLeftFirst(int op, const StackValue& left) const;
  // Inserts a copy of the left object's address and the load of its value
  // at the right operand's start, so that the value lies below the right one.
  StackValue InsertLeftLoad(const StackValue& left, CodePosition& pos);

  // ==== statements (parser_statements.cpp) ====
  // Statement: Block | If | DoWhile | While | For | Switch | Goto | Jump | Return
  void Statement(const StrongRef<Type>& retType);
  // Block: '{' { LabelDecl | ExprStatement | Declaration | Statement } '}'
  void Block(const StrongRef<Type>& retType);
  // One item of a block or a function body; true when it was a label.
  bool BlockItem(const StrongRef<Type>& retType);
  // If: 'if' '(' Expr ')' Body [ 'else' Body ]
  void If(const StrongRef<Type>& retType);
  // While: 'while' '(' Expr ')' Body
  void While(const StrongRef<Type>& retType);
  // DoWhile: 'do' Body 'while' '(' Expr ')'
  void DoWhile(const StrongRef<Type>& retType);
  // For: 'for' '(' [Expr | VarDecl] ';' [Expr] ';' [Expr] ')' Body
  void For(const StrongRef<Type>& retType);
  // Switch: 'switch' '(' Expr ')' '{' { ('case' QuestionExpr | 'default') ':' { statement } } '}'
  void Switch(const StrongRef<Type>& retType);
  // Jump: 'break' ';' | 'continue' ';'
  void Jump();
  // Goto: 'goto' Ident ';'
  void Goto();
  // LabelDecl: Ident ':'
  void LabelDecl();
  // Return: 'return' [Expr] ';'
  void Return(const StrongRef<Type>& retType);
  // ExprStatement: [Expr] ';'
  void ExprStatement();
  // Expr whose value is wanted and whose side effects do not matter.
  StackValue ValueExpr();
  // The body of if, else, while, do and for: an expression statement or a
  // keyword statement; anything else is syntax error `syntaxError`.
  void Body(const StrongRef<Type>& retType, int syntaxError);
  // A loop or switch label ("$continue", "$break", case labels) in the
  // innermost scope.
  StrongRef<Object> DeclareCompilerLabel(const std::wstring& name);
  // A condition of if, while, do or for, left as a truth value.
  void Condition(StackValue& sval);
  // One case or default label of a switch, placed at the current code.
  void CaseLabel(class SwitchList& cases);

  // ==== type specifiers, declarators, structures, enumerations (parser_declarators.cpp) ====
  // StorageClass: 'static' | 'extern' | 'register' | 'auto' | 'typedef'
  int StorageClass();
  // Qualifier: 'const' | 'volatile' | 'far'
  void Qualifier(bool& isConst, bool& isVolatile, bool& isFar);
  // Qualifiers: { Qualifier }
  void Qualifiers(StrongRef<Type>& type);
  // Pointer: '*'
  void Pointer(StrongRef<Type>& type);
  // IntegerType: ('signed'|'unsigned') [size word] | 'long' ['int'] | 'short' ['int']
  //            | 'int' ['long'|'short'] | 'char'
  StrongRef<Type> IntegerType();
  // SimpleType: 'void' | IntegerType | TypeName | Structs
  StrongRef<Type> SimpleType(bool defining);
  // SimType: Qualifier { Qualifier } [SimpleType] | SimpleType Qualifiers
  StrongRef<Type> SimType(bool defining);
  // Structs: ('struct'|'union'|'enum') [Ident] ['{' FieldList or EnumList '}']
  StrongRef<Type> Structs(bool defining);
  // FieldList: '{' { SimType Field { ',' Field } ';' } '}'
  void FieldList(const StrongRef<Type>& record);
  // Field: Ident ':' Number | Declarator. True when it declared a member.
  bool Field(StrongRef<Type>& type);
  // EnumList: '{' Enumerator { ',' Enumerator } [','] '}'
  void EnumList(const StrongRef<Type>& enumType);
  // Enumerator: Ident ['=' QuestionExpr]
  void Enumerator(int32_t& counter, const StrongRef<Type>& enumType);
  // Declarator: { '*' Qualifiers } [ComplexIdent]
  void Declarator(Decl& decl, int storage, bool abstract);
  // ComplexIdent: Ident ['(' Params | ArrayDims]
  //             | '(' ['*' Qualifiers {'*' Qualifiers}] [ComplexIdent] ')' ['(' Params | ArrayDims]
  void ComplexIdent(Decl& decl, bool abstract);
  // ComplexIdentPrototype: Ident [ArrayDimsPrototype]
  //             | '(' ['*' ...] [ComplexIdentPrototype] ')' ['(' Params | ArrayDims]
  void ComplexIdentPrototype(Decl& decl);
  // ArrayDims: '[' [Expr] ']' { '[' Expr ']' }
  void ArrayDims(StrongRef<Type>& type);
  // ArrayDimsPrototype: as ArrayDims; the first dimension makes a pointer.
  void ArrayDimsPrototype(StrongRef<Type>& type);
  // Params: '(' ['void'] ')' | '(' Param { ',' Param } [',' '...'] ')'
  void Params(StrongRef<ParamNode>& list);
  // Helpers of the declarator productions.
  struct InnerDeclarator {
    Decl decl;                // what the parentheses declared
    StrongRef<Type> pointer;  // the innermost pointer, waiting for its pointee
  };
  InnerDeclarator ParenthesisedDeclarator(Decl& outer, bool abstract, bool prototype);
  void ParenthesisedIdent(Decl& decl, bool abstract, bool prototype);
  void BindInnerDeclarator(Decl& outer, InnerDeclarator& inner);
  void FunctionSuffix(Decl& decl, bool keepScopeOpen);
  bool RequireSuffixBase(const StrongRef<Type>& type, int syntaxError);
  std::vector<int32_t> ArrayDimensions();
  int32_t ArrayLength();
  StrongRef<Type> MakeSizedArray(const StrongRef<Type>& element, int64_t length);
  // Reads a constant expression (Expr or QuestionExpr) and cuts its code.
  StackValue ConstantExpression(bool commaAllowed, bool integerRequired);
  bool AcceptOptional(int kind);
  bool IsEmptyParameterList();
  // The 16-bit data space bounds every object, frame and the global data.
  void CheckDataSize(int64_t size);
  // Type copies for declarators: tag types stay shared, so that a later body
  // completes every use; a qualified use of a tag gets a copy of its own.
  StrongRef<Type> CopyType(const StrongRef<Type>& type);
  void Qualify(StrongRef<Type>& type, bool isConst, bool isVolatile, bool isFar);
  void CompleteTag(const StrongRef<Type>& earlier, const StrongRef<Type>& body);
  // Qualified copies of tags still without a body; they take its size.
  std::vector<WeakRef<Type>> incompleteTagCopies;
  // Tag types with a body: a structure's members may point back at it and an
  // enumeration's constants have its type, so their member lists are
  // emptied when the compilation state goes, which frees those cycles.
  class TagCycleBreaker {
   public:
    TagCycleBreaker() = default;
    TagCycleBreaker(const TagCycleBreaker&) = delete;
    TagCycleBreaker& operator=(const TagCycleBreaker&) = delete;
    ~TagCycleBreaker();
    // Keeps the member list of a tag type, which its qualified copies share.
    void Add(const StrongRef<Type>& type) { lists_.push_back(WeakRef<MemberList>(type->members)); }

   private:
    std::vector<WeakRef<MemberList>> lists_;
  };
  TagCycleBreaker tagCycleBreaker;

  // ==== variables and initialisers (parser_variables.cpp) ====
  // (the initialisers themselves: parser_initialisers.cpp)
  // VarDeclStatement: [StorageClass] VarDecl ';'
  void VarDeclStatement();
  // VarDecl: SimType Declarator ['=' initialiser] { ',' Declarator ['=' initialiser] }
  void VarDecl(int storage);
  void InitDeclarator(Decl& decl, const StrongRef<Type>& base, int storage);
  void ClearStatic(const StrongRef<Object>& obj);
  // InitAssignment: '=' AssignExpr
  void InitAssignment(const StrongRef<Object>& obj);
  void CheckInitialiserType(const StrongRef<Type>& expected, const StackValue& sval);
  // InitArrayDecl: '=' (InitializationExpr | String | AssignExpr)
  void InitArrayDecl(const StrongRef<Object>& obj);
  void AssignStruct(const StrongRef<Object>& obj);
  // InitializationExpr: '{' element { ',' element } [','] '}'
  void InitializationExpr(const StrongRef<Type>& type, const StrongRef<Object>& obj);
  void InitElement(Generator& gen, const StrongRef<Type>& element);
  // StringArrayInitialization: String
  void StringArrayInitialization(const StrongRef<Type>& type, const StrongRef<Object>& obj);
  void GrowToInitialiser(const StrongRef<Object>& obj, const StrongRef<Type>& type, int size);
  Generator& InitTarget(const StrongRef<Object>& obj);

  // ==== function definitions and the translation unit (parser_functions.cpp) ====
  // Program: { Declaration }
  void Program();
  // The entry that compiles one source file as a translation unit.
  void TranslationUnit() { Program(); }
  // Declaration: FunDecl | VarDeclStatement
  void Declaration();
  // FunDecl: ['extern'|'static'] SimType {'*' Qualifiers} ComplexIdent
  //          ('{' body '}' | '__attribute__' '((' Ident '(' Number ')' '))' ';' | ';')
  void FunDecl();
  void FunctionPrototype(const Decl& decl, int storage);
  void FunctionDefinition(const Decl& decl, int storage);
  bool FunctionBody(const StrongRef<Type>& returnType);
  void LibraryFunction(const Decl& decl, int storage);
  void BindLibraryIndex(const StrongRef<Object>& function, int& index, uint32_t number,
                        uint32_t limit);
  void PublishGlobals();

  // ==== merge and link (linker.cpp) ====
  // Declares __crtStartup and writes the start-up code (link mode).
  void InitStartupCode();
  // String pool, stubs of library functions whose address is taken, and the
  // far symbols (appended to farSymbols in "$public" order).
  void BuildMerge(std::vector<WeakRef<Object>>& farSymbols);
  // Undefined externs, removal of unreferenced public functions, the image
  // and the debug lines.
  void BuildLink();
  // Prints and throws linker error `number`.
  [[noreturn]] void LinkError(LinkErrorNumber number, const MessageArgs& values = {});
  [[noreturn]] void DataSpaceError();
  // Debug-line entries (only in link mode): a statement's end at
  // the look-ahead token, in the code Generator inside functions, else in the
  // initialisation Generator; a block's start and end at the last consumed
  // token; any entry at an address with a token's position, its tag given
  // whole or as two parts.
  void RecordLine();
  void RecordBlockStart(const std::wstring& scopeName);
  void RecordBlockEnd(const std::wstring& scopeName);
  void RecordDebugLine(Generator& gen, int address, const Token* token, std::wstring_view tag,
                       std::wstring_view tagName = {});
};

}  // namespace Keelo
