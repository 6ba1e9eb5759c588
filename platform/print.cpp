/*
 * Formats through vfprintf, which uses up args, then flushes the stream.
 */
#include "platform/print.h"

namespace pelmora {

void PrintFlushed(std::FILE* stream, const char* format, std::va_list args) {
  std::vfprintf(stream, format, args);
  std::fflush(stream);
}

}  // namespace pelmora
