// Generates a large source program for the compile-speed benchmark: valid
// for the compiler and, as plain C, for a host C compiler too (no far
// objects, no module library functions, no preprocessor lines).
#pragma once

#include <string>

namespace bench {

// A program of `functions` functions, each with loops, arithmetic, a switch,
// globals and a call of the previous one (so that the link keeps them all),
// then main and __crtStartup.
std::string GenerateProgram(int functions);

// The number of lines of a text (its newlines).
long CountLines(const std::string& text);

}  // namespace bench
