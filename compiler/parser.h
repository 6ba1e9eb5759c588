// The compilation state: one Parser owns the environment, the three code
// generators, the scanner of the file being compiled and the debug-line file.
// Its member routines are spread over one source file per job; each group of
// declarations below names the file that defines it.
#pragma once

namespace Keelo {

class Parser {
 public:
  // ==== compilation state and fields (parser.cpp) ====

  // ==== parser frame: Get, Expect, syntax errors, look-ahead resolvers (parser_frame.cpp) ====

  // ==== code selection: stack values, loads, stores, conversions, SetAddr (code_selection.cpp) ====

  // ==== operands, calls, literals (parser_operands.cpp) and unary operators (parser_unary.cpp) ====

  // ==== binary, conditional, assignment and comma expressions (parser_binary.cpp) ====

  // ==== statements (parser_statements.cpp) ====

  // ==== type specifiers, declarators, structures, enumerations (parser_declarators.cpp) ====

  // ==== variables and initialisers (parser_variables.cpp) ====

  // ==== function definitions and the translation unit (parser_functions.cpp) ====

  // ==== merge and link (linker.cpp) ====
};

}  // namespace Keelo
