/*
 * Plays the device end of a pseudo-terminal on its own thread, which the constructor starts. Run
 * hands each byte to the adapter while DTR is low, to the entry handshake while DTR is high and
 * the bootloader is not entered, and to the command handler after that. Handlers pull further
 * bytes with Next and answer with Send; both can throw Stopped, which unwinds the thread out of
 * Run. The records are filled without a lock, so they are to be read after Stop has joined the
 * thread.
 */
#include "bootloader_emulator.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

namespace {

constexpr uint8_t kAckByte = 0x41;
constexpr uint8_t kNak = 0x3F;

}  // namespace

BootloaderEmulator::BootloaderEmulator(int masterFd, const EmulatorConfig& config)
    : flash(0x80000, 0xFF),
      m_fd(masterFd),
      m_config(config),
      m_entryFailures(config.entryFailures) {
  // Must precede the thread start, because the thread uses flash unlocked; command 0x18 reads
  // these two bytes back.
  flash[0x1FFF0] = config.firmwareMajor;
  flash[0x1FFF1] = config.firmwareMinor;
  m_thread = std::thread([this] { Run(); });
}

BootloaderEmulator::~BootloaderEmulator() { Stop(); }

// Can be called again, as the destructor does: after the first join the thread is no longer
// joinable.
void BootloaderEmulator::Stop() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
}

uint8_t BootloaderEmulator::Next() {
  for (;;) {
    if (m_stop) throw Stopped{};
    pollfd p{m_fd, POLLIN, 0};
    // The 10 ms limit lets an idle thread notice m_stop.
    if (poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN)) continue;
    uint8_t byte;
    if (read(m_fd, &byte, 1) == 1) return byte;
  }
}

void BootloaderEmulator::Send(const uint8_t* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = write(m_fd, bytes, count);
    if (n <= 0) throw Stopped{};
    bytes += n;
    count -= static_cast<size_t>(n);
  }
}

void BootloaderEmulator::Send(std::initializer_list<uint8_t> bytes) {
  Send(bytes.begin(), bytes.size());
}

// lo mid hi, XORed into check
uint32_t BootloaderEmulator::Address(uint8_t& check) {
  // Bytes 34 12 01 give 0x011234 and change check by 0x34 ^ 0x12 ^ 0x01 = 0x27.
  uint32_t address = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    uint8_t part = Next();
    check ^= part;
    address |= static_cast<uint32_t>(part) << shift;
  }
  return address;
}

// The speed the host set on its side of the pseudo-terminal.
uint32_t BootloaderEmulator::LineSpeed() {
  termios t{};
  if (tcgetattr(m_fd, &t) != 0) return 0;
  switch (cfgetospeed(&t)) {
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    case B9600: return 9600;
    default: return 1;
  }
}

void BootloaderEmulator::Run() {
  try {
    for (;;) {
      uint8_t byte = Next();
      // Input is still consumed here, just not answered.
      if (m_config.silent) continue;
      if (!m_dtr)
        Adapter(byte);
      else if (!m_inBootloader)
        Entry(byte);
      else
        Command(byte);
    }
  } catch (Stopped&) {}
}

void BootloaderEmulator::Adapter(uint8_t command) {
  adapterCommands.push_back(command);
  if (command == 0x31) {
    m_inBootloader = false;  // the module is held in reset
    Send({0x10});
  } else if (command == 0x32 || command == 0x33) {
    // Holds the latest of the two commands: 0x33 sets it, 0x32 clears it.
    restarted = command == 0x33;
    Send({command});
  }
}

void BootloaderEmulator::Entry(uint8_t first) {
  if (first != 0x55) return;
  // Each ignored 0x55 uses up one failure, so with entryFailures 2 the third is answered.
  if (m_entryFailures > 0) {
    --m_entryFailures;
    return;
  }
  Send({first});
  if (Next() != 0xA5) return;
  Send({0x42, 0x4C});
  m_inBootloader = true;
  ++entries;
  tcgetattr(m_fd, &settingsAtEntry);
}

void BootloaderEmulator::Command(uint8_t command) {
  uint8_t check = 0;
  switch (command) {
    case 0x00: Send({kAckByte, kAckByte}); break;
    case 0x01:
      Send({m_config.id1, m_config.id2, static_cast<uint8_t>(m_config.id1 ^ m_config.id2),
            kAckByte});
      break;
    case 0x13:
      Next();
      Next();
      Send({kAckByte, kAckByte});
      break;
    case 0x12: Send({m_config.flashStatus, m_config.flash1, m_config.flash2, kAckByte}); break;
    case 0x0D: {
      uint8_t code = Next();
      // The code has to arrive twice; a mismatch or a refusal gets no answer at all.
      if (Next() != code || m_config.speedRefused) break;
      speedCodes.push_back(code);
      Send({kAckByte});
      break;
    }
    case 0x06: {
      uint32_t address = Address(check);
      if (Next() != check) return Send({kNak});
      Send({kAckByte});
      speedsWhileWriting.push_back(LineSpeed());
      // A 24-bit address is never negative, so the default -1 matches none. On a match the second
      // acknowledgement is withheld.
      if (static_cast<int>(address) == m_config.failEraseAt) break;
      // The mask rounds down to a 4 KB sector: 0x12345 erases 0x12000 to 0x12FFF.
      std::fill(flash.begin() + (address & 0x7F000), flash.begin() + (address & 0x7F000) + 0x1000,
                0xFF);
      erased.push_back(address);
      Send({kAckByte});
      break;
    }
    case 0x05: {
      uint8_t fill = Next();
      check = fill;
      uint32_t address = Address(check);
      if (Next() != check) return Send({kNak});
      Send({kAckByte});
      speedsWhileWriting.push_back(LineSpeed());
      uint8_t data[256];
      // With a nonzero fill the host sends one byte, which is then spread over the whole block.
      uint32_t count = fill ? 1 : 256;
      uint8_t dataCheck = 0;
      for (uint32_t i = 0; i < count; ++i) dataCheck ^= data[i] = Next();
      if (Next() != dataCheck) return Send({kNak});
      if (fill) std::fill(data + 1, data + 256, data[0]);
      programmed.push_back({address, fill, count});
      if (static_cast<int>(address) == m_config.failProgramAt) break;
      std::copy(data, data + 256, flash.begin() + (address & 0x7FF00));
      Send({kAckByte});
      break;
    }
    case 0x04: {
      check = Next();
      uint32_t address = Address(check);
      if (Next() != check) return Send({kNak});
      Send({kAckByte});
      speedsWhileReading.push_back(LineSpeed());
      readBack.push_back(address);
      uint8_t block[256];
      std::copy(flash.begin() + (address & 0x7FF00), flash.begin() + (address & 0x7FF00) + 256,
                block);
      // Changes only the copy, before the checksum is formed, so the host can find it only by
      // comparing data.
      if (static_cast<int>(address) == m_config.corruptReadAt) block[7] ^= 0x01;
      if (std::all_of(block, block + 256, [&](uint8_t b) { return b == block[0]; })) {
        // The check byte is 0 ^ value, the value itself: an erased block is sent as 00 FF FF 41.
        Send({0, block[0], block[0], kAckByte});
      } else {
        // Starts at 1 because the checksum also covers the leading 1.
        uint8_t sum = 1;
        for (uint8_t b : block) sum ^= b;
        Send({1});
        Send(block, 256);
        Send({sum, kAckByte});
      }
      break;
    }
    case 0x18: {
      uint32_t address = Address(check);
      if (Next() != check) return Send({kNak});
      if (m_config.versionReadFails) break;
      Send({kAckByte, flash[address & 0x7FFFF], kAckByte});
      break;
    }
    case 0x55: Entry(command); break;  // a new run finds the bootloader still active
    default: break;
  }
}
