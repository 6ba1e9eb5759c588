// The rows of the compiler tests' tables of cases.
#pragma once

namespace Keelo {

// An expression and the listing of the code it compiles to.
struct CodeCase {
  const char* source;
  const char* code;
};

// A source that must fail and the message (kind, number and text as printed)
// that it prints.
struct DiagnosticCase {
  const char* source;
  const char* message;
};

// A source that must fail and the message it prints at a column.
struct PlacedDiagnosticCase {
  const char* source;
  int column;
  const char* message;
};

}  // namespace Keelo
