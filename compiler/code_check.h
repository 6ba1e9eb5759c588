// The internal check of the parser's grammar and code-selection routines: a
// failed check prints its condition text, the routine and the last consumed
// token, and stops the compilation of the file.
#pragma once

// PARSER_CHECK(cond): the condition's text is printed as written.
#define PARSER_CHECK(...)                                                        \
  do {                                                                           \
    _Pragma("GCC diagnostic push")                                               \
        _Pragma("GCC diagnostic ignored \"-Wunused-value\"") if (!(__VA_ARGS__)) \
            SelectionCheckFailed(#__VA_ARGS__, __LINE__, __PRETTY_FUNCTION__);   \
    _Pragma("GCC diagnostic pop")                                                \
  } while (0)

// PARSER_CHECK_TEXT(cond, text): the same, printing the given text, for a
// condition whose printed form differs from the C++ that tests it.
#define PARSER_CHECK_TEXT(cond, text)                                       \
  do {                                                                      \
    if (!(cond)) SelectionCheckFailed(text, __LINE__, __PRETTY_FUNCTION__); \
  } while (0)
