// The module's bootloader and its USB adapter, emulated on the far side of a
// pseudo-terminal for the download tests.
#pragma once

#include <termios.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

struct EmulatorConfig {
  int entryFailures = 0;  // entry tries that go unanswered first
  bool silent = false;    // never answers at all
  uint8_t id1 = 0x12, id2 = 0x83;
  uint8_t flashStatus = 1, flash1 = 0xBF, flash2 = 0x4A;
  uint8_t firmwareMajor = 1, firmwareMinor = 2;
  bool versionReadFails = false;
  bool speedRefused = false;
  int failEraseAt = -1;    // sector address whose erase never ends
  int failProgramAt = -1;  // block address whose programming is not acknowledged
  int corruptReadAt = -1;  // block address read back with one byte changed
};

struct ProgrammedBlock {
  uint32_t address;
  uint8_t fill;
  uint32_t bytesSent;
};

class BootloaderEmulator {
 public:
  BootloaderEmulator(int masterFd, const EmulatorConfig& config);
  ~BootloaderEmulator();

  // The adapter's DTR input; the module's adapter answers its commands only
  // while DTR is low.
  void SetDtr(bool raised) { m_dtr = raised; }

  // Ends the emulation; the records below may be read afterwards.
  void Stop();

  std::vector<uint8_t> flash;
  std::vector<uint32_t> erased;
  std::vector<ProgrammedBlock> programmed;
  std::vector<uint32_t> readBack;
  std::vector<uint8_t> speedCodes;
  std::vector<uint8_t> adapterCommands;
  std::vector<uint32_t> speedsWhileWriting;  // line speed at each erase and program
  std::vector<uint32_t> speedsWhileReading;  // line speed at each read-back
  int entries = 0;
  termios settingsAtEntry{};  // the host's line settings when it last entered
  bool restarted = false;

 private:
  struct Stopped {};
  uint8_t Next();
  void Send(std::initializer_list<uint8_t> bytes);
  void Send(const uint8_t* bytes, size_t count);
  uint32_t Address(uint8_t& check);
  uint32_t LineSpeed();
  void Run();
  void Adapter(uint8_t command);
  void Entry(uint8_t first);
  void Command(uint8_t command);

  int m_fd;
  EmulatorConfig m_config;
  std::atomic<bool> m_dtr{true};
  std::atomic<bool> m_stop{false};
  bool m_inBootloader = false;
  int m_entryFailures;
  std::thread m_thread;
};
