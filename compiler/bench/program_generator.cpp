/*
 * Builds the benchmark's C source by pasting numbered copies of fixed text templates into one
 * string, and counts the lines of a text. Globals come first, then the functions in rising order,
 * so each name is declared before its use.
 */
#include "compiler/bench/program_generator.h"

#include <algorithm>
#include <string>

namespace bench {
namespace {

// Fills the "@" marks of a template with the function's number and the "#"
// marks with the number of the function it calls.
std::string Fill(const char* pattern, int n, int previous) {
  std::string out, self = std::to_string(n), callee = std::to_string(previous);
  for (const char* p = pattern; *p; ++p) {
    // Every @ and # is replaced, so a template cannot hold either character for itself. With n 2
    // and previous 1, "step@" becomes "step2" and "step#" becomes "step1".
    if (*p == '@')
      out += self;
    else if (*p == '#')
      out += callee;
    else
      out += *p;
  }
  return out;
}

const char* const kGlobals =
    "int count@;\n"
    "long total@;\n"
    "unsigned char flags@[8];\n";

const char* const kFunction =
    "int step@(int a, int b)\n"
    "{\n"
    "    int i, s = 0;\n"
    "    long t = a;\n"
    "    for (i = 0; i < b; i++) {\n"
    "        s += (a * i + 3) % 7;\n"
    "        if (s > 100)\n"
    "            s -= count@;\n"
    "        else\n"
    "            s ^= i << 2;\n"
    "    }\n"
    "    while (t > 10)\n"
    "        t = t / 3 - 1;\n"
    "    switch (s & 3) {\n"
    "    case 0: s++; break;\n"
    "    case 1: s--; break;\n"
    "    default: s = s * 2;\n"
    "    }\n"
    "    flags@[a & 7] = (unsigned char)(s | 1);\n"
    "    total@ += t + s;\n"
    "    count@ = s > 0 && b != 0 ? s : -s;\n"
    "    return s + step#(a - 1, b & 3);\n"
    "}\n"
    "\n";

// Ends the chain of calls: it calls nothing and uses no numbered globals, so both loops in
// GenerateProgram start at 1.
const char* const kFirstFunction =
    "int step0(int a, int b)\n"
    "{\n"
    "    return a + b;\n"
    "}\n"
    "\n";

const char* const kMain =
    "int main(void)\n"
    "{\n"
    "    return step@(5, 3);\n"
    "}\n"
    "\n"
    "void __crtStartup(void)\n"
    "{\n"
    "    main();\n"
    "}\n";

}  // namespace

std::string GenerateProgram(int functions) {
  // Without this floor, a count of 0 would make main call "step-1"; with it, main calls step0.
  functions = std::max(functions, 1);
  std::string text = "/* generated program for the compile-speed benchmark */\n";
  for (int n = 1; n < functions; ++n) text += Fill(kGlobals, n, 0);
  text += "\n";
  text += kFirstFunction;
  for (int n = 1; n < functions; ++n) text += Fill(kFunction, n, n - 1);
  text += Fill(kMain, functions - 1, 0);
  return text;
}

long CountLines(const std::string& text) {
  return static_cast<long>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace bench
