// Values that only the module's hardware and firmware fix, and the loader's
// link timings, kept in one place.
#pragma once

#include <cstdint>

namespace quarlet {

// Fragment of the USB hardware identifier ("USB\VID_vvvv&PID_pppp") of the
// module's own USB serial adapter, upper case. Ports on that adapter can
// reset the module into its bootloader and switch to higher speeds.
inline constexpr const char* kModuleAdapterHardwareId = "VID_0403&PID_6015";

// The two bytes that make the module's bootloader take the line, and its
// two-byte reply to them (shared with the bootloader in the module).
inline constexpr uint8_t kBootEntryByte1 = 0x55;
inline constexpr uint8_t kBootEntryByte2 = 0xA5;
inline constexpr uint8_t kBootEntryReply[2] = {0x42, 0x4C};  // "BL"

// Line speed at which the link starts.
inline constexpr uint32_t kLinkStartBaud = 57600;

// Waits and pauses of the download, in milliseconds. The link time-out (the
// answer time of most exchanges) is the CSerial's read time-out.
struct LoaderTimings {
  uint32_t linkTimeoutMs = 1000;
  uint32_t eraseTimeoutMs = 3000;    // a sector's erase
  uint32_t programTimeoutMs = 1000;  // a block's programming
  uint32_t readTimeoutMs = 1000;     // each read of a block read-back
  uint32_t entryPauseMs = 100;       // before the bootloader entry bytes
  uint32_t linePauseMs = 50;         // around DTR changes and speed changes
};

}  // namespace quarlet
