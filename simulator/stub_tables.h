// The three tables of module library stubs that SYSCALL and SYSOP reach.
#pragma once

#include <cstdint>

namespace drovin {

class VirtualMachine;

// A library stub: runs against the machine that called it.
using NativeStub = void (*)(VirtualMachine&);

inline constexpr int kNativeCount = 141;     // SYSCALL 0 to 140
inline constexpr int kHighNativeCount = 61;  // SYSCALL 0x8000 to 0x803C
inline constexpr int kBuiltinCount = 14;     // SYSOP 0 to 13

extern const NativeStub NativeFunctionTable[kNativeCount];
extern const NativeStub HighNativeFunctionTable[kHighNativeCount];
extern const NativeStub BuiltinFunctionTable[kBuiltinCount];

}  // namespace drovin
