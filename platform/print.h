// Formatted messages that reach their reader at once.
#pragma once

#include <cstdarg>
#include <cstdio>

namespace pelmora {

// Prints the formatted text to the stream and flushes it, so that a parent
// reading through a pipe sees it as it comes.
void PrintFlushed(std::FILE* stream, const char* format, std::va_list args);

}  // namespace pelmora
