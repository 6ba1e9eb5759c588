// The statement productions: blocks with their scopes, if, the loops, switch
// with its case table, break and continue, goto and labels, return and the
// expression statement, each emitting its VM code as it is parsed.
//
// Loops and switch declare compiler labels in the scope they open: "$break",
// "$continue" (loops only), and one label per case. break and continue find
// the innermost of them through the open scopes.
#include <cstdint>
#include <string>

#include "compiler/code_check.h"
#include "compiler/generator.h"
#include "compiler/parser.h"
#include "compiler/switch_list.h"
#include "compiler/wide_string.h"
#include "compiler/vmisa/opcodes.h"

namespace Keelo {

namespace {

const std::wstring kBreakLabel = L"$break";
const std::wstring kContinueLabel = L"$continue";
const std::wstring kDefaultLabel = L"$default";

}  // namespace

StrongRef<Object> Parser::DeclareCompilerLabel(const std::wstring& name) {
  return environment->Declare(name, OK_LABEL, SC_AUTO, -1, sharedTypes.Blank());
}

// The condition of if, while, do and for as a truth value on the stack.
void Parser::Condition(StackValue& sval) {
  if (!IsInteger(sval.type) && !IsPointerLike(sval.type))
    Error(kErrIntegerOrPointerRequired, {TypeText(sval.type)});
  ResolveToBool(sval);
}

// Statement: Block | If | DoWhile | While | For | Switch | Goto | Jump | Return
void Parser::Statement(const StrongRef<Type>& retType) {
  NestingGuard guard(*this);
  if (stackCheck) codeGen->EmitByte(vm::SPCHK);
  switch (lookahead->kind) {
    case tkOpenBrace: Block(retType); break;
    case tkIf: If(retType); break;
    case tkDo: DoWhile(retType); break;
    case tkWhile: While(retType); break;
    case tkFor: For(retType); break;
    case tkSwitch: Switch(retType); break;
    case tkGoto: Goto(); break;
    case tkBreak:
    case tkContinue: Jump(); break;
    case tkReturn:
      Return(retType);
      if (stackCheck) codeGen->EmitByte(vm::SPCHK);
      break;
    default: SyntaxError(kSynStatement);
  }
}

// Body of if, else, while, do and for: no label and no declaration without braces.
void Parser::Body(const StrongRef<Type>& retType, int syntaxError) {
  if (InSymbolSet(ssExpressionStatement))
    ExprStatement();
  else if (InSymbolSet(ssKeywordStatement))
    Statement(retType);
  else
    SyntaxError(syntaxError);
}

// Block: '{' { LabelDecl | ExprStatement | Declaration | Statement } '}'
void Parser::Block(const StrongRef<Type>& retType) {
  Expect(tkOpenBrace);
  environment->OpenScope(environment->BlockScopeName());
  // The block's scope outlives the statements inside it: the scopes they open
  // hold it as their parent.
  const std::wstring& scopeName = environment->topScope->name;
  RecordBlockStart(scopeName);
  RecordLine();
  while (InSymbolSet(ssBlockItem)) BlockItem(retType);
  Expect(tkClosedBrace);
  RecordBlockEnd(scopeName);
  environment->CloseScope();
}

// LabelDecl | ExprStatement | Declaration | Statement
bool Parser::BlockItem(const StrongRef<Type>& retType) {
  if (IsLabel()) {
    LabelDecl();
    return true;
  }
  if (IsExpression())
    ExprStatement();
  else if (InSymbolSet(ssDeclarationStart))
    Declaration();
  else
    Statement(retType);
  return false;
}

// ExprStatement: [Expr] ';'
void Parser::ExprStatement() {
  if (InSymbolSet(ssExpressionStart)) {
    if (stackCheck) codeGen->EmitByte(vm::SPCHK);
    StackValue sval;
    bool sideEffects = false;
    Expr(sval, false, sideEffects);
    if (!sideEffects && sval.IsLValue() && sval.type && sval.type->kind == TK_FUNCTION)
      Warning(kWarnNoArgumentList);
  }
  EndOfStatement();
}

// Expr for its value: a condition or the value a switch tests. Its side
// effects are kept in the code; nothing depends on whether it has any.
StackValue Parser::ValueExpr() {
  StackValue value;
  bool sideEffects = false;
  Expr(value, true, sideEffects);
  return value;
}

// If: 'if' '(' Expr ')' Body [ 'else' Body ]
void Parser::If(const StrongRef<Type>& retType) {
  Expect(tkIf);
  Expect(tkOpenParen);
  StackValue condition = ValueExpr();
  Expect(tkClosedParen);
  Condition(condition);
  int skipThen = codeGen->EmitJump(vm::JMPF);
  Body(retType, kSynIf);
  environment->topScope->returned = false;
  if (lookahead->kind == tkElse) {
    int skipElse = codeGen->EmitJump(vm::JMP);
    codeGen->JumpHere(skipThen);
    Get();
    Body(retType, kSynElse);
    environment->topScope->returned = false;
    codeGen->JumpHere(skipElse);
  } else {
    codeGen->JumpHere(skipThen);
  }
}

// While: 'while' '(' Expr ')' Body
void Parser::While(const StrongRef<Type>& retType) {
  Expect(tkWhile);
  Expect(tkOpenParen);
  environment->OpenScope(environment->BlockScopeName());
  StrongRef<Object> continueLabel = DeclareCompilerLabel(kContinueLabel);
  SetAddr(continueLabel, codeGen->length);
  StrongRef<Object> breakLabel = DeclareCompilerLabel(kBreakLabel);
  StackValue condition = ValueExpr();
  Condition(condition);
  codeGen->EmitRelative(vm::JMPF, breakLabel);
  Expect(tkClosedParen);
  Body(retType, kSynWhile);
  codeGen->EmitRelative(vm::JMP, continueLabel);
  SetAddr(breakLabel, codeGen->length);
  environment->CloseScope();
}

// DoWhile: 'do' Body 'while' '(' Expr ')'
void Parser::DoWhile(const StrongRef<Type>& retType) {
  Expect(tkDo);
  const int top = codeGen->length;
  environment->OpenScope(environment->BlockScopeName());
  StrongRef<Object> continueLabel = DeclareCompilerLabel(kContinueLabel);
  StrongRef<Object> breakLabel = DeclareCompilerLabel(kBreakLabel);
  Body(retType, kSynDoWhile);
  Expect(tkWhile);
  Expect(tkOpenParen);
  SetAddr(continueLabel, codeGen->length);
  StackValue condition = ValueExpr();
  Expect(tkClosedParen);
  Condition(condition);
  codeGen->EmitOp16(vm::JMPT, top - (codeGen->length + 3));
  SetAddr(breakLabel, codeGen->length);
  environment->CloseScope();
}

// For: 'for' '(' [Expr | VarDecl] ';' [Expr] ';' [Expr] ')' Body
void Parser::For(const StrongRef<Type>& retType) {
  Expect(tkFor);
  Expect(tkOpenParen);
  environment->OpenScope(environment->BlockScopeName());
  StrongRef<Object> continueLabel = DeclareCompilerLabel(kContinueLabel);
  StrongRef<Object> breakLabel = DeclareCompilerLabel(kBreakLabel);

  if (InSymbolSet(ssExpressionOrType)) {
    if (IsExpression()) {
      StackValue init;
      bool sideEffects = false;
      Expr(init, false, sideEffects);
    } else {
      VarDecl(SC_AUTO);
    }
  }
  EndOfStatement();

  const int toCondition = codeGen->EmitJump(vm::JMP);
  const int increment = codeGen->length;  // where "$continue" goes
  int exitJump = -1;
  if (InSymbolSet(ssExpressionStart)) {
    StackValue condition;
    bool sideEffects = false;
    Expr(condition, true, sideEffects);
    Condition(condition);
    exitJump = codeGen->EmitJump(vm::JMPF);
  }
  EndOfStatement();

  // The increment is compiled behind the condition, then the condition is
  // moved behind it, so that "$continue" runs the increment, then the test.
  int conditionStart = increment;
  if (InSymbolSet(ssExpressionStart)) {
    const int incrementStart = codeGen->length;
    StackValue step;
    bool sideEffects = false;
    Expr(step, false, sideEffects);
    conditionStart = codeGen->MoveUp(increment, incrementStart);
  }
  SetAddr(continueLabel, increment);
  Expect(tkClosedParen);
  Body(retType, kSynFor);

  codeGen->SetJumpTarget(toCondition, conditionStart);
  codeGen->EmitRelative(vm::JMP, continueLabel);
  SetAddr(breakLabel, codeGen->length);
  if (exitJump >= 0) codeGen->JumpHere(exitJump);
  environment->CloseScope();
}

// One 'case' QuestionExpr ':' or 'default' ':' of a switch: its label is
// declared, entered in the case table and placed at the current code.
void Parser::CaseLabel(SwitchList& cases) {
  StrongRef<Object> label;
  if (lookahead->kind == tkCase) {
    const int start = codeGen->length;
    Get();
    StackValue value;
    bool sideEffects = false;
    QuestionExpr(value, true, sideEffects);
    if (!IsInteger(value.type)) Error(kErrIntegerRequired, {TypeText(value.type)});
    if (!value.IsFilled() || sideEffects) Error(kErrConstantRequired);
    codeGen->Truncate(start);
    // The VM compares 16-bit keys: a negative int value stands for its
    // 16-bit pattern, so -1 and 65535 are the same case.
    const int32_t number = static_cast<int32_t>(value.value);
    const int key = number < 0 && number >= INT16_MIN ? number & 0xFFFF : number;
    const std::wstring name = L"$case$" + IntToWString(key);
    if (!environment->IsUndef(environment->FindInTopScope(name)))
      Error(kErrCaseValueUsed, {NumberText(number)});
    label = DeclareCompilerLabel(name);
    if (!cases.AddCase(key, label)) Error(kErrCaseValueUsed, {NumberText(number)});
  } else {
    Expect(tkDefault);
    if (!environment->IsUndef(environment->FindInTopScope(kDefaultLabel)))
      Error(kErrCaseValueUsed, {t->text});
    label = DeclareCompilerLabel(kDefaultLabel);
    if (!cases.AddDefault(label)) Error(kErrCaseValueUsed, {t->text});
  }
  Expect(tkColon);
  SetAddr(label, codeGen->length);
}

// Switch: 'switch' '(' Expr ')' '{' { ('case' QuestionExpr | 'default') ':' { statement } } '}'
void Parser::Switch(const StrongRef<Type>& retType) {
  Expect(tkSwitch);
  Expect(tkOpenParen);
  StackValue value = ValueExpr();
  Expect(tkClosedParen);
  if (!IsInteger(value.type)) Error(kErrIntegerRequired, {TypeText(value.type)});
  environment->OpenScope(environment->BlockScopeName());
  StrongRef<Object> breakLabel = DeclareCompilerLabel(kBreakLabel);
  ToRValue(value, sharedTypes.Int(true));

  const int tablePosition = codeGen->length;
  codeGen->EmitRelative(vm::JMP, breakLabel);
  Expect(tkOpenBrace);
  SwitchList cases;
  while (lookahead->kind == tkCase || lookahead->kind == tkDefault) {
    CaseLabel(cases);
    while (InSymbolSet(ssStatement)) {
      if (IsLabel())
        LabelDecl();
      else
        Body(retType, kSynStatement);
    }
  }
  Expect(tkClosedBrace);
  if (cases.Empty()) Error(kErrCaseRequired);
  SetAddr(breakLabel, codeGen->length);
  cases.Emit(*codeGen, tablePosition);
  environment->CloseScope();
}

// Jump: 'break' ';' | 'continue' ';'
void Parser::Jump() {
  ErrorNumber error = kErrBreakNotAllowed;
  const std::wstring* name = &kBreakLabel;
  if (lookahead->kind == tkContinue) {
    error = kErrContinueNotAllowed;
    name = &kContinueLabel;
  } else if (lookahead->kind != tkBreak) {
    SyntaxError(kSynJump);
    return;
  }
  Get();
  EndOfStatement();
  const StrongRef<Object>& label = environment->Find(*name, false);
  if (environment->IsUndef(label)) Error(error);
  codeGen->EmitRelative(vm::JMP, label);
}

// Goto: 'goto' Ident ';'
void Parser::Goto() {
  Expect(tkGoto);
  std::wstring name;
  Ident(name);
  EndOfStatement();
  codeGen->EmitRelative(vm::JMP, environment->Label(L"$" + name));
}

// LabelDecl: Ident ':'
void Parser::LabelDecl() {
  std::wstring name;
  Ident(name);
  Expect(tkColon);
  StrongRef<Object> label = environment->Label(L"$" + name);
  if (label->address >= 0) Error(kErrLabelDefined, {name});
  SetAddr(label, codeGen->length);
  // A goto may reach the code from here on, whatever returned before it.
  for (Scope* scope = environment->topScope.get(); scope; scope = scope->parent.get()) {
    scope->returned = false;
    if (scope == environment->functionScope.get()) break;
  }
}

// Return: 'return' [Expr] ';'
void Parser::Return(const StrongRef<Type>& retType) {
  Expect(tkReturn);
  if (InSymbolSet(ssExpressionStart)) {
    StackValue value;
    bool sideEffects = false;
    Expr(value, true, sideEffects);
    PARSER_CHECK(retType);
    if (retType->kind == TK_VOID) Error(kErrReturnWithValue);
    LoadValue(value);
    if (!CompareTypes(!value.IsFilled() || value.value != 0, retType, value.type)) {
      TypePairError(kErrReturnMismatch, retType, value.type);
    }
    ToRValue(value, retType);
    codeGen->EmitByte(vm::VALUE);
  }
  EndOfStatement();
  environment->topScope->returned = true;
  codeGen->EmitByte(vm::LEAVE);
  codeGen->EmitByte(vm::RET);
}

}  // namespace Keelo
