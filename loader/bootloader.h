// The exchanges with the module's bootloader (and with the module's own USB
// adapter) over a LoaderLink. Every operation is true on success; a missing
// or wrong answer, a write error and a time-out all make it false.
#pragma once

#include <cstdint>

#include "loader/loader_link.h"
#include "loader/loader_settings.h"

namespace quarlet {

inline constexpr uint8_t kAck = 0x41;  // "A"

// Speed codes of the speed command.
inline constexpr uint8_t kSpeedCode230400 = 0;
inline constexpr uint8_t kSpeedCode115200 = 1;
uint32_t SpeedOfCode(uint8_t code);

// Commands of the bootloader and of the module's adapter.
enum BootCommand : uint8_t {
  kCmdSync = 0x00,
  kCmdIdentify = 0x01,
  kCmdReadBlock = 0x04,
  kCmdProgramBlock = 0x05,
  kCmdEraseSector = 0x06,
  kCmdSpeed = 0x0D,
  kCmdQueryFlash = 0x12,
  kCmdPrepareFlash = 0x13,
  kCmdReadByte = 0x18,
  kAdapterReset = 0x31,  // answered by 0x10
  kAdapterBoot = 0x32,   // answered by its echo
  kAdapterRun = 0x33,    // answered by its echo
};
inline constexpr uint8_t kAdapterResetReply = 0x10;

class Bootloader {
 public:
  Bootloader(LoaderLink& link, const LoaderTimings& timings) : m_link(link), m_timings(timings) {}

  // Link operations.
  bool PurgeLink();
  void FlushLink();
  bool ClearDtrLine() { return ChangeDtrLine(false); }
  bool SetDtrLine() { return ChangeDtrLine(true); }
  bool SendByte(uint8_t value);
  bool ReceiveByte(uint8_t& value, uint32_t timeoutMs);
  bool ReceiveByte(uint8_t& value) { return ReceiveByte(value, m_link.LinkTimeoutMs()); }
  bool ExpectByte(uint8_t value);
  bool ExpectAck(uint32_t timeoutMs);
  bool SendExpect(uint8_t value, uint8_t reply);

  // Bootloader operations.
  bool EnterBootloader();
  bool SyncLink();
  bool IdentifyTarget(uint8_t& id1, uint8_t& id2);
  bool PrepareCodeFlash();
  bool QueryCodeFlash(uint8_t& status, uint8_t& flash1, uint8_t& flash2);
  bool SwitchSpeed(uint8_t code);
  bool EraseSector(uint32_t address);
  bool ProgramBlock(uint32_t address, const uint8_t* data);
  bool ReadBlock(uint32_t address, uint8_t* buffer);
  bool ReadTargetByte(uint32_t address, uint8_t& value);

  LoaderLink& Link() { return m_link; }

 private:
  bool ChangeDtrLine(bool raised);
  bool SendAddressCommand(uint8_t command, const uint8_t* before, int beforeCount,
                          uint32_t address);

  LoaderLink& m_link;
  const LoaderTimings& m_timings;
};

}  // namespace quarlet
