// Names of the numbered diagnostics, one enumeration per message table. The
// values are the numbers printed: E001 is kErrBreakNotAllowed. Syntax
// errors name a token kind (0 to kLastTerminal: the token that was
// expected) or one of the productions below; both print one higher (S093 is
// kSynQuestionExpr).
#pragma once

namespace Keelo {

enum ErrorNumber : int {
  kErrNone = 0,  // no error: a level without the check
  kErrBreakNotAllowed = 1,
  kErrCaseRequired = 2,
  kErrCaseValueUsed = 3,
  kErrContinueNotAllowed = 4,
  kErrFieldNotDefined = 5,
  kErrArgumentsMismatch = 6,
  kErrBodyDefined = 7,
  kErrDeclaredTwice = 8,
  kErrIllegalArrayInit = 9,
  kErrIllegalArrayLength = 10,
  kErrNestedFunction = 11,
  kErrIllegalLeftSide = 12,
  kErrPointerOperation = 13,
  kErrCastIdentifier = 14,
  kErrIllegalCast = 15,
  kErrIllegalCharacter = 16,
  kErrIllegalComparison = 17,
  kErrTooManyInitializers = 18,
  kErrIllegalRecord = 19,
  kErrEmptyRecord = 20,
  kErrIllegalExtern = 21,
  kErrExternInitialization = 22,
  kErrExternFunction = 23,
  kErrExternStaticFunction = 24,
  kErrIllegalInitialization = 25,
  kErrGlobalRequired = 26,
  kErrDeclarationSize = 27,
  kErrIllegalSize = 28,
  kErrStaticInitialization = 29,
  kErrIllegalSum = 30,
  kErrVoidDeclaration = 31,
  kErrIntegerOrPointerRequired = 32,
  kErrIntegerRequired = 33,
  kErrLibraryIndex = 34,
  kErrConstantAssignment = 35,
  kErrLValueRequired = 36,
  kErrDeclarationName = 37,
  kErrNameRequired = 38,
  kErrNotAFunction = 39,
  kErrNotConstantInitializer = 40,
  kErrPointedTypesDiffer = 41,
  kErrOperatorNeedsLValue = 42,
  kErrPointerOrArrayRequired = 43,
  kErrPointerRequired = 44,
  kErrReturnWithValue = 45,
  kErrConstantRequired = 46,
  kErrRecordRequired = 47,
  kErrArrayOrRecordLeft = 48,
  kErrSymbolNotDefined = 49,
  kErrAlreadyDefined = 50,
  kErrLabelDefined = 51,
  kErrLabelNotDefined = 52,
  kErrEscapeSequence = 53,
  kErrTagOrMembers = 54,
  kErrTooFewArguments = 55,
  kErrTooManyArguments = 56,
  kErrTypeDefined = 57,
  kErrReturnMismatch = 58,
  kErrRecordMismatch = 59,
  kErrTypeMismatch = 60,
  kErrIndirectionMismatch = 61,
  kErrTypeNotDefined = 62,
  kErrBuiltinEllipsis = 63,
  kErrDuplicateQualifier = 64,
  kErrFarObject = 65,
};

enum WarningNumber : int {
  kWarnIndirectionLevels = 1,
  kWarnIntegerAsPointer = 2,
  kWarnConversion = 3,
  kWarnUnderflow = 4,
  kWarnOverflow = 5,
  kWarnNoReturnValue = 6,
  kWarnStringTooLong = 7,
  kWarnNoArgumentList = 8,
};

enum LinkErrorNumber : int {
  kLinkSymbolNotDefined = 1,
  kLinkOutOfCodeSpace = 2,
  kLinkOutOfDataSpace = 3,
};

// The production entries of the syntax error table ("invalid" and the
// production's name).
enum SyntaxProduction : int {
  kSynAddOp = 85,
  kSynMulOp = 86,
  kSynShiftOp = 87,
  kSynCompOp = 88,
  kSynEqOp = 89,
  kSynAssignOp = 90,
  kSynAssignExpr = 91,
  kSynQuestionExpr = 92,
  kSynFactor = 93,
  kSynSizeOf = 94,
  kSynPostIncDec = 95,  // "Base": no ++ or -- after the operand
  kSynBase = 96,
  kSynSimType = 97,
  kSynLValue = 98,
  kSynConstValue = 99,
  kSynParenthesised = 100,  // "BasicLValue": neither a type nor an expression after '('
  kSynBasicLValue = 101,
  kSynIntegerType = 102,
  kSynSimpleType = 103,
  kSynStructs = 104,
  kSynQualifier = 105,
  kSynStorageClass = 106,
  kSynInitArrayDecl = 107,
  kSynFirstElement = 108,  // "InitializationExpr"
  kSynLaterElement = 109,  // "InitializationExpr"
  kSynComplexIdent = 110,
  kSynParams = 111,
  kSynComplexIdentPrototype = 112,
  kSynField = 113,
  kSynDeclaration = 114,
  kSynFunDecl = 115,
  kSynStatement = 116,
  kSynFor = 117,
  kSynWhile = 118,
  kSynDoWhile = 119,
  kSynIf = 120,
  kSynElse = 121,  // "If": the statement after else
  kSynJump = 122,
};

}  // namespace Keelo
