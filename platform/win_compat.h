// Numbers the toolkit keeps from the Windows interfaces it was designed
// against: result codes that callers compare with, and the length of a path
// buffer, which bounds the names the system hands over.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pelmora {

// Characters of a path buffer, terminator included (MAX_PATH).
inline constexpr size_t kMaxPath = 260;

// Result codes.
inline constexpr uint32_t kErrorInvalidFunction = 1;        // ERROR_INVALID_FUNCTION
inline constexpr uint32_t kErrorInvalidHandle = 6;          // ERROR_INVALID_HANDLE
inline constexpr uint32_t kErrorAlreadyInitialized = 1247;  // ERROR_ALREADY_INITIALIZED
inline constexpr uint32_t kErrorTimeout = 1460;             // ERROR_TIMEOUT
inline constexpr uint32_t kErrorInvalidArg = 0x80070057;    // E_INVALIDARG

// A wait without limit (INFINITE) and the largest 32-bit value (MAXDWORD).
inline constexpr uint32_t kInfinite = 0xFFFFFFFF;
inline constexpr uint32_t kMaxDword = 0xFFFFFFFF;

}  // namespace pelmora
