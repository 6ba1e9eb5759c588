// The texts of the numbered errors, warnings and linker errors.
#include "compiler/error_manager.h"

namespace Keelo {

// A row's place is its number less one, so E010, kErrIllegalArrayLength, stands at index 9. A new
// text goes at the end with the next enumerator, since a row put in the middle would shift each
// later number onto the wrong text. The bound is kErrorCount: one row too many fails to compile,
// while one too few compiles and leaves a null pointer at the end. The number and order of the %s
// fields must agree with the values the reporting call passes; in E015 the expected text comes
// before the found one.
static const wchar_t* const kErrorMessages[ErrorManager::kErrorCount] = {
    L"break not allowed",                                               // E001
    L"case or default construct required",                              // E002
    L"case value '%s' already used",                                    // E003
    L"continue not allowed",                                            // E004
    L"field not defined: '%s'",                                         // E005
    L"function arguments mismatch, expected '%s', found '%s'",          // E006
    L"function body already defined",                                   // E007
    L"name declared twice: '%s'",                                       // E008
    L"illegal array initialization",                                    // E009
    L"illegal array length: '%s'",                                      // E010
    L"illegal nested function declaration",                             // E011
    L"illegal left side in the assignment: '%s' from '%s'",             // E012
    L"illegal operation with pointers: '%s' and '%s'",                  // E013
    L"illegal cast, unexpected identifier: '%s'",                       // E014
    L"illegal cast, expected '%s', found '%s'",                         // E015
    L"illegal character: '%s'",                                         // E016
    L"illegal comparison: '%s' and '%s'",                               // E017
    L"too many initializers",                                           // E018
    L"illegal struct (or union) definition",                            // E019
    L"illegal empty struct",                                            // E020
    L"illegal 'extern' declaration",                                    // E021
    L"illegal 'extern' initialization",                                 // E022
    L"illegal 'extern' function declaration",                           // E023
    L"illegal 'extern' declaration of static function: '%s'",           // E024
    L"illegal initialization",                                          // E025
    L"global object required: found '%s'",                              // E026
    L"illegal size in declaration: '%s'",                               // E027
    L"illegal size: '%s'",                                              // E028
    L"illegal 'static' initialization",                                 // E029
    L"illegal sum expression: '%s' and '%s'",                           // E030
    L"illegal void type declaration",                                   // E031
    L"integer or pointer required: found '%s'",                         // E032
    L"integer required: found '%s'",                                    // E033
    L"invalid native or builtin function index: '%s'",                  // E034
    L"invalid assignment to constant left-value: '%s'",                 // E035
    L"left-value required: '%s'",                                       // E036
    L"name required in declaration",                                    // E037
    L"name required",                                                   // E038
    L"symbol is not a function: '%s'",                                  // E039
    L"initializer is not a constant",                                   // E040
    L"operands must point to same type: '%s' and '%s'",                 // E041
    L"operator requires a left-value: '%s'",                            // E042
    L"pointer (or array) required: found '%s'",                         // E043
    L"pointer required: found '%s'",                                    // E044
    L"statement cannot return a value",                                 // E045
    L"constant expression required",                                    // E046
    L"struct (or union) required: found '%s'",                          // E047
    L"array or struct (or union) required on the left side",            // E048
    L"symbol '%s' not defined",                                         // E049
    L"symbol already defined: '%s'",                                    // E050
    L"label already defined: '%s'",                                     // E051
    L"label not defined: '%s'",                                         // E052
    L"illegal escape sequence",                                         // E053
    L"tag or members definition expected",                              // E054
    L"too few arguments",                                               // E055
    L"too many arguments",                                              // E056
    L"type already defined: '%s'",                                      // E057
    L"type mismatch in return value, expected '%s', found '%s'",        // E058
    L"type mismatch: incompatible structs, expected '%s', found '%s'",  // E059
    L"type mismatch, expected '%s', found '%s'",                        // E060
    L"type mismatch: '%s' differs in levels of indirection from '%s'",  // E061
    L"type not defined: '%s'",                                          // E062
    L"invalid ellipsis argument in builtin function",                   // E063
    L"duplicate type qualifier: '%s'",                                  // E064
    L"illegal use of 'far' object",                                     // E065
};

// Rows follow WarningNumber in the same way: W003 stands at index 2 and needs two values, the type
// converted from and then the type converted to. No row exists for 0, the value InitState gives
// suppressedWarning so that it matches no warning.
static const wchar_t* const kWarningMessages[ErrorManager::kWarningCount] = {
    L"different indirection levels",         // W001
    L"integer value used as pointer",        // W002
    L"conversion from '%s' to '%s'",         // W003
    L"underflow in constant value '%s'",     // W004
    L"overflow in constant value '%s'",      // W005
    L"function should return a value",       // W006
    L"string too long for array '%s'",       // W007
    L"function call missing argument list",  // W008
};

// Rows follow LinkErrorNumber. L001 has the one field, which BuildLink fills with the name of the
// undefined object; L002 and L003 are raised without values.
static const wchar_t* const kLinkMessages[ErrorManager::kLinkCount] = {
    L"external symbol '%s' not defined",  // L001
    L"out of code space",                 // L002
    L"out of data space",                 // L003
};

// The text comes back raw, with its %s fields in place, and Parser::Error hands it to FormatFields
// with the values. It points to a string literal, which lasts as long as the program and must not
// be freed.
const wchar_t* ErrorManager::ErrMsg(int number) {
  // Numbers start at 1, so kErrNone, which is 0, has no text and fails here, as negative numbers
  // do. The comma expression has the value false whatever its text says, so CHECK receives a
  // failed condition together with the words that explain it.
  if (number < 1 || number > kErrorCount) CHECK(("missing error message",false));
  return kErrorMessages[number - 1];
}

// Parser::Warning tests suppressedWarning before it calls this, so a suppressed warning is dropped
// without its text being looked up.
const wchar_t* ErrorManager::WarnMsg(int number) {
  if (number < 1 || number > kWarningCount) CHECK(("missing warning message",false));
  return kWarningMessages[number - 1];
}

// Parser::LinkError passes its enumerator without a cast, which works because LinkErrorNumber is
// an unscoped enumeration and converts to int.
const wchar_t* ErrorManager::LinkMsg(int number) {
  // Each table counts from 1 on its own: 3 is valid here, as a warning and as an error, and
  // selects a different text each time. A number must therefore go to the function of its own
  // enumeration.
  if (number < 1 || number > kLinkCount) CHECK(("missing linker message",false));
  return kLinkMessages[number - 1];
}

}  // namespace Keelo
