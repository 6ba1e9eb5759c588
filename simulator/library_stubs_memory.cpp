// Texts and blocks of data memory for the library stubs.
#include "simulator/library_stubs_memory.h"

#include "simulator/virtual_machine.h"

namespace drovin {

std::string ReadBytes(const VirtualMachine& vm, uint16_t address, std::size_t size) {
  std::string bytes(size, '\0');
  vm.ReadBlock(address, bytes.data(), size);
  return bytes;
}

void WriteBytes(VirtualMachine& vm, uint16_t address, std::string_view bytes) {
  vm.WriteBlock(address, bytes.data(), bytes.size());
}

std::size_t TextLength(const VirtualMachine& vm, uint16_t address, std::size_t limit) {
  // The sum address + length wraps at 0x10000, so a larger limit would only read the same bytes
  // again when memory holds no zero.
  if (limit > kMaxTextLength) limit = kMaxTextLength;
  std::size_t length = 0;
  while (length < limit && vm.ReadByte(static_cast<uint16_t>(address + length)) != 0) ++length;
  return length;
}

std::string ReadText(const VirtualMachine& vm, uint16_t address, std::size_t limit) {
  // The length is found first, then that many bytes are copied; a text without a zero within the
  // limit comes back cut at it.
  return ReadBytes(vm, address, TextLength(vm, address, limit));
}

}  // namespace drovin
