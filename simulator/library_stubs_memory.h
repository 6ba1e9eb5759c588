// Texts and blocks of data memory as the library stubs handle them. Every
// address wraps at 0x10000, so no transfer can run past the end of the 64 KB,
// and every text ends at its terminator or, when memory holds none, after
// kMaxTextLength bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace drovin {

class VirtualMachine;

// The longest text data memory can hold: every byte but the one before it.
inline constexpr std::size_t kMaxTextLength = 0xFFFF;

// Copies size bytes from data memory into a host string.
std::string ReadBytes(const VirtualMachine& vm, uint16_t address, std::size_t size);

// Copies the bytes into data memory from the address on.
void WriteBytes(VirtualMachine& vm, uint16_t address, std::string_view bytes);

// Length of the zero-terminated text at the address, at most limit.
std::size_t TextLength(const VirtualMachine& vm, uint16_t address,
                       std::size_t limit = kMaxTextLength);

// The text at the address without its terminator, at most limit bytes.
std::string ReadText(const VirtualMachine& vm, uint16_t address,
                     std::size_t limit = kMaxTextLength);

}  // namespace drovin
