#include "loader/bootloader.h"

#include <algorithm>

#include "loader/hex_reader.h"
#include "loader/serial.h"

namespace quarlet {

uint32_t SpeedOfCode(uint8_t code) {
  switch (code) {
    case kSpeedCode230400: return 230400;
    case kSpeedCode115200: return 115200;
    default: return 9600;
  }
}

bool Bootloader::PurgeLink() { return m_link.Purge(); }

// A failed flush is not a failed step: the following answer shows whether the
// byte went out.
void Bootloader::FlushLink() { m_link.Flush(); }

// Purge, pause, drop or raise the line, pause.
bool Bootloader::ChangeDtrLine(bool raised) {
  PurgeLink();
  m_link.Pause(m_timings.linePauseMs);
  bool done = m_link.SetDtr(raised);
  m_link.Pause(m_timings.linePauseMs);
  return done;
}

bool Bootloader::SendByte(uint8_t value) {
  if (!m_link.Write(&value, 1)) return false;
  FlushLink();
  return true;
}

bool Bootloader::ReceiveByte(uint8_t& value, uint32_t timeoutMs) {
  uint32_t got = 0;
  return m_link.Read(&value, 1, &got, timeoutMs) && got == 1;
}

bool Bootloader::ExpectByte(uint8_t value) {
  uint8_t received;
  return ReceiveByte(received) && received == value;
}

bool Bootloader::ExpectAck(uint32_t timeoutMs) {
  uint8_t received;
  return ReceiveByte(received, timeoutMs) && received == kAck;
}

bool Bootloader::SendExpect(uint8_t value, uint8_t reply) {
  return SendByte(value) && ExpectByte(reply);
}

// entry byte 1 -> its echo; entry byte 2 -> the two reply bytes
bool Bootloader::EnterBootloader() {
  PurgeLink();
  m_link.Pause(m_timings.entryPauseMs);
  return SendExpect(kBootEntryByte1, kBootEntryByte1) && SendByte(kBootEntryByte2) &&
         ExpectByte(kBootEntryReply[0]) && ExpectByte(kBootEntryReply[1]);
}

// 0x00 -> A A
bool Bootloader::SyncLink() { return SendByte(kCmdSync) && ExpectByte(kAck) && ExpectByte(kAck); }

// 0x01 -> id1 id2 (id1 ^ id2) A
bool Bootloader::IdentifyTarget(uint8_t& id1, uint8_t& id2) {
  uint8_t check;
  return SendByte(kCmdIdentify) && ReceiveByte(id1) && ReceiveByte(id2) && ReceiveByte(check) &&
         check == (id1 ^ id2) && ExpectByte(kAck);
}

// 0x13 0x01 0x01 -> A A
bool Bootloader::PrepareCodeFlash() {
  return SendByte(kCmdPrepareFlash) && SendByte(0x01) && SendByte(0x01) && ExpectByte(kAck) &&
         ExpectByte(kAck);
}

// 0x12 -> status flash1 flash2 A
bool Bootloader::QueryCodeFlash(uint8_t& status, uint8_t& flash1, uint8_t& flash2) {
  return SendByte(kCmdQueryFlash) && ReceiveByte(status) && ReceiveByte(flash1) &&
         ReceiveByte(flash2) && ExpectByte(kAck);
}

// 0x0D code code -> A; then the line changes to the code's speed. Only the
// module's own adapter changes speed.
bool Bootloader::SwitchSpeed(uint8_t code) {
  if (m_link.AdapterKind() != kAdapterModule) return true;
  PurgeLink();
  if (!(SendByte(kCmdSpeed) && SendByte(code) && SendByte(code) && ExpectByte(kAck))) return false;
  PurgeLink();
  m_link.Pause(m_timings.linePauseMs);
  bool done = m_link.SetSpeed(SpeedOfCode(code));
  m_link.Pause(m_timings.linePauseMs);
  PurgeLink();
  return done;
}

// command, the bytes before the address, lo mid hi, check (XOR of all bytes
// between the command and the check); the module acknowledges the check.
bool Bootloader::SendAddressCommand(uint8_t command, const uint8_t* before, int beforeCount,
                                    uint32_t address) {
  uint8_t check = 0;
  if (!SendByte(command)) return false;
  for (int i = 0; i < beforeCount; ++i) {
    check ^= before[i];
    if (!SendByte(before[i])) return false;
  }
  for (int shift = 0; shift <= 16; shift += 8) {
    uint8_t part = static_cast<uint8_t>(address >> shift);
    check ^= part;
    if (!SendByte(part)) return false;
  }
  return SendByte(check) && ExpectByte(kAck);
}

// 0x06 lo mid hi check -> A, then A when the sector is erased
bool Bootloader::EraseSector(uint32_t address) {
  return SendAddressCommand(kCmdEraseSector, nullptr, 0, address) &&
         ExpectAck(m_timings.eraseTimeoutMs);
}

// 0x05 fill lo mid hi check -> A; data (one byte when filling) and its XOR -> A
bool Bootloader::ProgramBlock(uint32_t address, const uint8_t* data) {
  uint8_t fill =
      std::all_of(data, data + kBlockSize, [&](uint8_t b) { return b == data[0]; }) ? 1 : 0;
  if (!SendAddressCommand(kCmdProgramBlock, &fill, 1, address)) return false;
  uint32_t size = fill ? 1 : kBlockSize;
  uint8_t check = 0;
  for (uint32_t i = 0; i < size; ++i) check ^= data[i];
  if (!m_link.Write(data, size) || !SendByte(check)) return false;
  return ExpectAck(m_timings.programTimeoutMs);
}

// 0x04 0x00 lo mid hi check -> A, mode, (fill byte | a block of bytes), check, A
bool Bootloader::ReadBlock(uint32_t address, uint8_t* buffer) {
  const uint8_t zero = 0;
  uint8_t mode;
  if (!SendAddressCommand(kCmdReadBlock, &zero, 1, address) ||
      !ReceiveByte(mode, m_timings.readTimeoutMs))
    return false;
  uint8_t check = mode;
  if (mode == 0) {
    uint8_t fill;
    if (!ReceiveByte(fill)) return false;
    std::fill(buffer, buffer + kBlockSize, fill);
    check ^= fill;
  } else {
    uint32_t have = 0;
    while (have < kBlockSize) {
      uint32_t got = 0;
      if (!m_link.Read(buffer + have, kBlockSize - have, &got, m_timings.readTimeoutMs) || got == 0)
        return false;
      have += got;
    }
    for (uint32_t i = 0; i < kBlockSize; ++i) check ^= buffer[i];
  }
  uint8_t received;
  return ReceiveByte(received) && received == check && ExpectByte(kAck);
}

// 0x18 lo mid hi check -> A byte A
bool Bootloader::ReadTargetByte(uint32_t address, uint8_t& value) {
  return SendAddressCommand(kCmdReadByte, nullptr, 0, address) && ReceiveByte(value) &&
         ExpectByte(kAck);
}

}  // namespace quarlet
