// The C library functions of the module on data memory. Pointers are 16-bit
// data addresses, sizes unsigned 16-bit words, a character a signed 16-bit
// int; long is the module's 32 bits. Every transfer wraps at 0x10000 and every
// text scan ends after kMaxTextLength bytes, so no call can run past data memory.
#include <cstdint>
#include <string>
#include <string_view>

#include "simulator/library_stubs.h"
#include "simulator/library_stubs_memory.h"
#include "simulator/library_stubs_number.h"
#include "simulator/library_stubs_trace.h"
#include "simulator/virtual_machine.h"

namespace drovin::stubs {

namespace {

uint16_t Offset(uint16_t address, std::size_t offset) {
  return static_cast<uint16_t>(address + offset);
}

// A character argument as C converts it for comparison with bytes.
uint8_t AsByte(int16_t character) { return static_cast<uint8_t>(character); }

int Sign(int difference) { return (difference > 0) - (difference < 0); }

// Result of a function returning a data address, an int or a size.
void ReturnWord(VirtualMachine& vm, uint32_t value) { WriteResult(vm, ResultWidth::Word, value); }

// The address of position in the text at base, or 0 (the null pointer) for npos.
uint16_t AddressOrNull(uint16_t base, std::size_t position) {
  return position == std::string::npos ? 0 : Offset(base, position);
}

// Copies the bytes and a terminator to the address.
void WriteText(VirtualMachine& vm, uint16_t address, std::string text) {
  text.push_back('\0');
  WriteBytes(vm, address, text);
}

// The arguments of the functions on two places and a count (memcpy, memcmp,
// strncpy, strncat, strncmp), read after the call's trace line.
struct TwoPlacesAndCount {
  uint16_t first;
  uint16_t second;
  uint16_t count;
};

TwoPlacesAndCount TracedTwoPlacesAndCount(VirtualMachine& vm, std::string_view name) {
  TraceCall(vm, name);
  StubArguments args(vm);
  TwoPlacesAndCount arguments;
  arguments.first = args.Word();
  arguments.second = args.Word();
  arguments.count = args.Word();
  return arguments;
}

// Reads (text, end pointer, base), parses and stores the end pointer.
ParsedNumber ConvertWithEnd(VirtualMachine& vm) {
  StubArguments args(vm);
  const uint16_t text = args.Word();
  const uint16_t endPointer = args.Word();
  const int base = args.Int();
  ParsedNumber number = ParseNumber(ReadText(vm, text), base);
  if (endPointer != 0) vm.WriteWord(endPointer, Offset(text, number.end));
  return number;
}

// memcpy and memmove: the machine copies as if through a temporary buffer, so
// overlapping blocks are safe for both.
void CopyMemory(VirtualMachine& vm, std::string_view name) {
  const auto [destination, source, size] = TracedTwoPlacesAndCount(vm, name);
  vm.CopyBlock(destination, source, size);
  ReturnWord(vm, destination);
}

// strchr (first) and strrchr (last): the terminator itself is found when the
// character is 0, unless the text had none within kMaxTextLength bytes.
void FindCharacter(VirtualMachine& vm, std::string_view name, bool last) {
  TraceCall(vm, name);
  StubArguments args(vm);
  const uint16_t address = args.Word();
  const char value = static_cast<char>(AsByte(args.Int()));
  const std::string text = ReadText(vm, address);
  std::size_t position = last ? text.rfind(value) : text.find(value);
  if (value == 0 && vm.ReadByte(Offset(address, text.size())) == 0) position = text.size();
  ReturnWord(vm, AddressOrNull(address, position));
}

// strspn (characters in the set) and strcspn (characters not in it): the
// length of the text's first run of such characters.
void SpanLength(VirtualMachine& vm, std::string_view name, bool inSet) {
  TraceCall(vm, name);
  StubArguments args(vm);
  const std::string text = ReadText(vm, args.Word());
  const std::string set = ReadText(vm, args.Word());
  const std::size_t end = inSet ? text.find_first_not_of(set) : text.find_first_of(set);
  ReturnWord(vm, static_cast<uint32_t>(end == std::string::npos ? text.size() : end));
}

ParsedNumber ConvertDecimal(VirtualMachine& vm) {
  StubArguments args(vm);
  return ParseNumber(ReadText(vm, args.Word()), 10);
}

// strpbrk (anyOf: the first byte of the text that is in the second text) and
// strstr (the first place of the whole second text): the address, or 0.
void FindText(VirtualMachine& vm, std::string_view name, bool anyOf) {
  TraceCall(vm, name);
  StubArguments args(vm);
  const uint16_t address = args.Word();
  const std::string text = ReadText(vm, address);
  const std::string wanted = ReadText(vm, args.Word());
  ReturnWord(vm, AddressOrNull(address, anyOf ? text.find_first_of(wanted) : text.find(wanted)));
}

}  // namespace

// ----- Memory blocks -----

void memset(VirtualMachine& vm) {
  TraceCall(vm, "memset");
  StubArguments args(vm);
  const uint16_t destination = args.Word();
  const uint8_t value = AsByte(args.Int());
  vm.FillBlock(destination, value, args.Word());
  ReturnWord(vm, destination);
}

void memchr(VirtualMachine& vm) {
  TraceCall(vm, "memchr");
  StubArguments args(vm);
  const uint16_t block = args.Word();
  const uint8_t value = AsByte(args.Int());
  const std::string bytes = ReadBytes(vm, block, args.Word());
  ReturnWord(vm, AddressOrNull(block, bytes.find(static_cast<char>(value))));
}

// memcmp: -1, 0 or 1 after the first differing pair of bytes.
void memcmp(VirtualMachine& vm) {
  const auto [first, second, size] = TracedTwoPlacesAndCount(vm, "memcmp");
  ReturnWord(vm, static_cast<uint16_t>(
                     Sign(ReadBytes(vm, first, size).compare(ReadBytes(vm, second, size)))));
}

void memcpy(VirtualMachine& vm) { CopyMemory(vm, "memcpy"); }
void memmove(VirtualMachine& vm) { CopyMemory(vm, "memmove"); }

// ----- Texts -----

// Writes the text after the text at destination and returns destination.
void AppendText(VirtualMachine& vm, uint16_t destination, const std::string& text) {
  WriteText(vm, Offset(destination, TextLength(vm, destination)), text);
  ReturnWord(vm, destination);
}

void strcat(VirtualMachine& vm) {
  TraceCall(vm, "strcat");
  StubArguments args(vm);
  const uint16_t destination = args.Word();
  AppendText(vm, destination, ReadText(vm, args.Word()));
}

void strncat(VirtualMachine& vm) {
  const auto [destination, source, size] = TracedTwoPlacesAndCount(vm, "strncat");
  AppendText(vm, destination, ReadText(vm, source, size));
}

void strcpy(VirtualMachine& vm) {
  TraceCall(vm, "strcpy");
  StubArguments args(vm);
  const uint16_t destination = args.Word();
  WriteText(vm, destination, ReadText(vm, args.Word()));
  ReturnWord(vm, destination);
}

// strncpy: at most n bytes of the text, the rest of the n bytes zero.
void strncpy(VirtualMachine& vm) {
  const auto [destination, source, size] = TracedTwoPlacesAndCount(vm, "strncpy");
  std::string copied = ReadText(vm, source, size);
  copied.resize(size, '\0');
  WriteBytes(vm, destination, copied);
  ReturnWord(vm, destination);
}

// strcmp: -1, 0 or 1, bytes compared as unsigned.
void strcmp(VirtualMachine& vm) {
  TraceCall(vm, "strcmp");
  StubArguments args(vm);
  const std::string first = ReadText(vm, args.Word());
  const std::string second = ReadText(vm, args.Word());
  ReturnWord(vm, static_cast<uint16_t>(Sign(first.compare(second))));
}

// strncmp: the difference of the first differing pair of unsigned bytes.
void strncmp(VirtualMachine& vm) {
  const auto [firstAddress, secondAddress, size] = TracedTwoPlacesAndCount(vm, "strncmp");
  const std::string first = ReadText(vm, firstAddress, size);
  const std::string second = ReadText(vm, secondAddress, size);
  int difference = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const int a = i < first.size() ? static_cast<uint8_t>(first[i]) : 0;
    const int b = i < second.size() ? static_cast<uint8_t>(second[i]) : 0;
    difference = a - b;
    if (difference != 0 || a == 0) break;
  }
  ReturnWord(vm, static_cast<uint16_t>(difference));
}

void strchr(VirtualMachine& vm) { FindCharacter(vm, "strchr", false); }
void strrchr(VirtualMachine& vm) { FindCharacter(vm, "strrchr", true); }

void strspn(VirtualMachine& vm) { SpanLength(vm, "strspn", true); }
void strcspn(VirtualMachine& vm) { SpanLength(vm, "strcspn", false); }

void strlen(VirtualMachine& vm) {
  TraceCall(vm, "strlen");
  StubArguments args(vm);
  ReturnWord(vm, static_cast<uint32_t>(TextLength(vm, args.Word())));
}

void strpbrk(VirtualMachine& vm) { FindText(vm, "strpbrk", true); }
void strstr(VirtualMachine& vm) { FindText(vm, "strstr", false); }

// ----- Numbers -----

// atoi gives the module's 16-bit int: the low half of the 32-bit conversion.
void atoi(VirtualMachine& vm) {
  TraceCall(vm, "atoi");
  ReturnWord(vm, static_cast<uint32_t>(ToLong(ConvertDecimal(vm))));
}

void atol(VirtualMachine& vm) {
  TraceCall(vm, "atol");
  WriteResult(vm, ResultWidth::Long, static_cast<uint32_t>(ToLong(ConvertDecimal(vm))));
}

void strtol(VirtualMachine& vm) {
  TraceCall(vm, "strtol");
  WriteResult(vm, ResultWidth::Long, static_cast<uint32_t>(ToLong(ConvertWithEnd(vm))));
}

void strtoul(VirtualMachine& vm) {
  TraceCall(vm, "strtoul");
  WriteResult(vm, ResultWidth::Long, ToUnsignedLong(ConvertWithEnd(vm)));
}

}  // namespace drovin::stubs
