// The syntax error table and the display names that make its texts readable.
#include "compiler/error_manager.h"
#include "compiler/token.h"

namespace Keelo {

// Production names of syntax errors 85 to 122.
static const wchar_t* const kProductionNames[] = {
    L"AddOp",
    L"MulOp",
    L"ShiftOp",
    L"CompOp",
    L"EqOp",
    L"AssignOp",
    L"AssignExpr",
    L"QuestionExpr",
    L"Factor",
    L"SizeOf",
    L"Base",
    L"Base",
    L"SimType",
    L"LValue",
    L"ConstValue",
    L"BasicLValue",
    L"BasicLValue",
    L"IntegerType",
    L"SimpleType",
    L"Structs",
    L"Qualifier",
    L"StorageClass",
    L"InitArrayDecl",
    L"InitializationExpr",
    L"InitializationExpr",
    L"ComplexIdent",
    L"Params",
    L"ComplexIdentPrototype",
    L"Field",
    L"Declaration",
    L"FunDecl",
    L"Statement",
    L"For",
    L"While",
    L"DoWhile",
    L"If",
    L"If",
    L"Jump",
};

// At least one token kind number must lie beyond the terminals. Such a number is also the first
// production's, so passing that kind to SyntaxErrorTable as an expected token would give "invalid
// AddOp".
static_assert(kLastTerminal + 1 < TokenKindCount);
// Terminals take 0 to kLastTerminal and the productions follow without a gap: 38 names for 85 to
// 122 make 84 + 1 + 38 = 123 entries. A name added or dropped alone stops the build here, but two
// names in swapped places go unnoticed.
static_assert(kLastTerminal + 1 + sizeof(kProductionNames) / sizeof(kProductionNames[0]) ==
              kSyntaxErrorEntries);

static const wchar_t* const kDisplayNames[][2] = {
    {L"EOF", L"end-of-file"},
    {L"ident", L"'identifier'"},
    {L"number", L"'number'"},
    {L"string", L"'string'"},
    {L"character", L"'character'"},
    {L"openParen", L"'('"},
    {L"closedParen", L"')'"},
    {L"openBracket", L"'['"},
    {L"closedBracket", L"']'"},
    {L"openBrace", L"'{'"},
    {L"closedBrace", L"'}'"},
    {L"colon", L"':'"},
    {L"semicolon", L"';'"},
    {L"comma", L"','"},
    {L"questionMark", L"'?'"},
    {L"equal", L"'='"},
    {L"dot", L"'.'"},
    {L"arrow", L"'->'"},
    {L"ellipsis", L"'...'"},
    {L"plus", L"'+'"},
    {L"minus", L"'-'"},
    {L"times", L"'*'"},
    {L"slash", L"'/'"},
    {L"percent", L"'%'"},
    {L"bOr", L"'|'"},
    {L"bAnd", L"'&'"},
    {L"bXor", L"'^'"},
    {L"plusPlus", L"'++'"},
    {L"minusMinus", L"'--'"},
    {L"shiftLeft", L"'<<'"},
    {L"shiftRight", L"'>>'"},
    {L"equalEqual", L"'=='"},
    {L"notEqual", L"'!='"},
    {L"lessThan", L"'<'"},
    {L"greatThan", L"'>'"},
    {L"lessEqual", L"'<='"},
    {L"greatEqual", L"'>='"},
    {L"plusEqual", L"'+='"},
    {L"minusEqual", L"'-='"},
    {L"timesEqual", L"'*='"},
    {L"slashEqual", L"'/='"},
    {L"percentEqual", L"'%='"},
    {L"leftEqual", L"'<<='"},
    {L"rightEqual", L"'>>='"},
    {L"bOrEqual", L"'|='"},
    {L"bAndEqual", L"'&='"},
    {L"bXorEqual", L"'^='"},
    {L"void", L"'void'"},
    {L"struct", L"'structure'"},
    {L"enum", L"'enumeration'"},
    {L"union", L"'union'"},
    {L"extern", L"'extern'"},
    {L"register", L"'register'"},
    {L"auto", L"'auto'"},
    {L"static", L"'static'"},
    {L"signed", L"'signed'"},
    {L"unsigned", L"'unsigned'"},
    {L"const", L"'const'"},
    {L"far", L"'far'"},
    {L"volatile", L"'volatile'"},
    {L"long", L"'long'"},
    {L"int", L"'int'"},
    {L"char", L"'char'"},
    {L"bool", L"'bool'"},
    {L"typedef", L"'typedef'"},
    {L"if", L"'if'"},
    {L"else", L"'else'"},
    {L"do", L"'do'"},
    {L"while", L"'while'"},
    {L"for", L"'for'"},
    {L"switch", L"'switch'"},
    {L"case", L"'case'"},
    {L"default", L"'default'"},
    {L"goto", L"'goto'"},
    {L"break", L"'break'"},
    {L"continue", L"'continue'"},
    {L"return", L"'return'"},
    {L"native", L"'native'"},
    {L"\"||\"", L"'||'"},
    {L"\"&&\"", L"'&&'"},
    {L"\"!\"", L"'!'"},
    {L"\"~\"", L"'~'"},
    {L"\"sizeof\"", L"'sizeof'"},
    {L"\"short\"", L"'short'"},
    {L"\"__attribute__\"", L"'__attribute__'"},
    {L"\"case\"", L"'case'"},
    {L"\"default\"", L"'default'"},
    {L"?\?\?", L"'?\?\?'"},
    {L"AddOp", L"additive operator"},
    {L"MulOp", L"multiplicative operator"},
    {L"ShiftOp", L"shift operator"},
    {L"CompOp", L"relational operator"},
    {L"EqOp", L"comparison operator"},
    {L"AssignOp", L"assignment operator"},
    {L"AssignExpr", L"assignment"},
    {L"QuestionExpr", L"conditional expression"},
    {L"Factor", L"expression"},
    {L"SizeOf", L"expression"},
    {L"Base", L"expression"},
    {L"SimpleType", L"type specifier"},
    {L"LValue", L"'left-value'"},
    {L"ConstValue", L"'literal' constant"},
    {L"BasicLValue", L"'left-value'"},
    {L"SimType", L"basic type"},
    {L"IntegerType", L"integral type"},
    {L"Structs", L"'struct', 'union' or 'enum'"},
    {L"StorageClass", L"'storage-class'"},
    {L"Qualifier", L"'storage-qualifier'"},
    {L"InitArrayDecl", L"array or 'struct' initialization"},
    {L"InitializationExpr", L"initialization"},
    {L"ComplexIdent", L"declaration"},
    {L"Params", L"function arguments"},
    {L"ComplexIdentPrototype", L"declaration"},
    {L"Field", L"member of 'struct' or 'union'"},
    {L"Declaration", L"declaration"},
    {L"FunDecl", L"function declaration"},
    {L"Statement", L"statement"},
    {L"Jump", L"'break' or 'continue'"},
    {L"For", L"'for'"},
    {L"While", L"'while'"},
    {L"DoWhile", L"'do while'"},
    {L"If", L"'if'"},
};

// Builds the plain text with internal names, which SyntaxErrorText can then make readable. The two
// must stay in step, because that function takes the name out again by the length of " expected"
// or "invalid ".
std::wstring SyntaxErrorTable(int n) {
  if (n >= 0 && n <= kLastTerminal) return std::wstring(TokenName(n)) + L" expected";
  // The first production is kLastTerminal + 1, hence the subtraction: 92 gives index 92 - 84 - 1 =
  // 7, "invalid QuestionExpr".
  if (n > kLastTerminal && n < kSyntaxErrorEntries)
    return std::wstring(L"invalid ") + kProductionNames[n - kLastTerminal - 1];
  // Negative numbers and those from kSyntaxErrorEntries up end here, so neither array is read out
  // of range.
  return L"unexpected syntax error";
}

// Rows are assigned, so a key already in the map gets the listed text, and other entries of the
// map stay.
void FillDisplayNames(DisplayNameMap& names) {
  for (const auto& pair : kDisplayNames) names[pair[0]] = pair[1];
}

// A name without a row comes back unchanged, so a new token still yields a usable message. The
// result is a copy and does not depend on the map afterwards.
std::wstring LookupDisplayName(const DisplayNameMap& names, const std::wstring& name) {
  auto it = names.find(name);
  return it == names.end() ? name : it->second;
}

// The number decides how the text is taken apart for terminals: "semicolon expected" has 18
// characters, loses the last 9 and becomes "expected ';'". Otherwise the opening word decides, and
// "invalid QuestionExpr" becomes "invalid conditional expression".
std::wstring SyntaxErrorText(const DisplayNameMap& names, const std::wstring& text, int n) {
  static const std::wstring kExpected = L" expected";
  static const std::wstring kInvalid = L"invalid ";
  if (n >= 0 && n <= kLastTerminal) {
    // Without this test the unsigned subtraction below would wrap for a text shorter than the
    // suffix.
    if (text.size() < kExpected.size()) return text;
    return L"expected " + LookupDisplayName(names, text.substr(0, text.size() - kExpected.size()));
  }
  if (text.compare(0, 7, L"invalid") == 0) {
    // A text of just "invalid" passes the seven-character comparison, and substr(8) on it would
    // throw std::out_of_range; the size test avoids that.
    std::wstring production = text.size() > kInvalid.size() ? text.substr(kInvalid.size()) : L"";
    return kInvalid + LookupDisplayName(names, production);
  }
  return text;
}

}  // namespace Keelo
