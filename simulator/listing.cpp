/*
 * Turns VM code into readable text, one entry per instruction. ListProgram calls FormatInstruction
 * repeatedly, and Position carries the place in the code from one call to the next. The operand
 * kind of an opcode decides both how its operand is shown and how far Position moves. Code is read
 * through Byte, which gives 0xFF outside the code, so an instruction cut off by the end is still
 * formatted without reading beyond the buffer.
 */
#include "simulator/listing.h"

#include <algorithm>
#include <cstdarg>

#include "compiler/vmisa/opcodes.h"

namespace drovin {
namespace {

void Appendf(std::string& line, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Appendf(std::string& line, const char* format, ...) {
  char buffer[64];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // vsnprintf returns the length the full text would have had, or a negative value on error; the
  // clamp keeps append within the 63 characters the buffer can hold.
  line.append(buffer, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof buffer) - 1)));
}

// Inline data is shown by its first 16 bytes and, when longer, its last 16.
constexpr unsigned kShownBytes = 16;

}  // namespace

ProgramLister::ProgramLister(const uint8_t* code, int codeSize)
    : code_(code), codeSize_(code ? std::max(codeSize, 0) : 0) {
  // The empty string marks a byte that is no opcode; FormatInstruction tests for it before it asks
  // vm::Info for the operand kind.
  for (unsigned op = 0; op < 256; ++op)
    Mnemonics[op] = vm::IsOpcode(op) ? vm::Info(op).mnemonic : "";
}

void ProgramLister::ListProgram(std::FILE* out) {
  std::fprintf(out, "ProgSize = %d\n", codeSize_);
  Position = 0;
  std::string line;
  while (codeSize_ > 0 && Byte(Position) != 0xFF) {
    FormatInstruction(line);
    std::fprintf(out, "%s\n", line.c_str());
    if (Position >= codeSize_) break;
  }
}

void ProgramLister::FormatInlineBytes(std::string& line, int at, unsigned n) const {
  Appendf(line, "%u :\n\t[\n\t\t", n);
  for (unsigned i = 0; i < std::min(n, kShownBytes); ++i)
    Appendf(line, "%02X ", Byte(at + static_cast<int>(i)));
  if (n > kShownBytes) {
    // The tail never starts before byte 16, so no byte is shown twice: with n = 20 it covers 16 to
    // 19, with n = 40 it covers 24 to 39.
    line += "\n\t\t...\n\t\t";
    for (unsigned i = std::max(kShownBytes, n - kShownBytes); i < n; ++i)
      Appendf(line, "%02X ", Byte(at + static_cast<int>(i)));
  }
  line += "\n\t]";
}

void ProgramLister::FormatInstruction(std::string& line) {
  const int at = Position;
  const unsigned op = Byte(at);
  line.clear();
  if (!*Mnemonics[op]) {
    Appendf(line, "%5d: <%u>", at, op);
    // An unknown byte counts as one byte long, so the listing resumes at the byte after it.
    Position = at + 1;
    return;
  }
  Appendf(line, "%5d: %-7s ", at, Mnemonics[op]);
  const int operand = at + 1;
  int next = operand;
  switch (vm::Info(op).operand) {
    case vm::Operand::None: break;
    case vm::Operand::Byte:
      Appendf(line, "%u", Byte(operand));
      next += 1;
      break;
    case vm::Operand::Word:
    case vm::Operand::Count:
      Appendf(line, "%u", Word(operand));
      next += 2;
      break;
    case vm::Operand::Long:
      Appendf(line, "%li", static_cast<long>(static_cast<int32_t>(Long(operand))));
      next += 4;
      break;
    case vm::Operand::CountData: {
      const unsigned n = Word(operand);
      FormatInlineBytes(line, operand + 2, n);
      next += 2 + static_cast<int>(n);
      break;
    }
    case vm::Operand::Displacement: {
      const int rel = static_cast<int16_t>(Word(operand));
      next += 2;
      // The displacement counts from the end of the instruction, so next must move first: at
      // address 10 the operand is at 11, next is 13, and -5 leads to 8.
      Appendf(line, "%+d -> %d", rel, next + rel);
      break;
    }
    case vm::Operand::Table: {
      const unsigned size = Word(operand);
      const int table = operand + 2, tableEnd = table + static_cast<int>(size);
      Appendf(line, "%u -> %d :", size, tableEnd);
      // Each entry is a value word and a signed displacement word, counted from the table's end.
      // With the opcode at 100 and size 8, the table runs from 103 to 111, and -11 leads to 100.
      for (unsigned k = 0; k < size / 4; ++k) {
        const int entry = table + 4 * static_cast<int>(k);
        const int rel = static_cast<int16_t>(Word(entry + 2));
        Appendf(line, "\n\t[%5u] %+d -> %d", Word(entry), rel, tableEnd + rel);
      }
      next = tableEnd;
      break;
    }
  }
  Position = next;
}

}  // namespace drovin
