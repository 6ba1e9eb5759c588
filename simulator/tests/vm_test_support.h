// Helpers for tests of the machine and its stubs: a console fed from a string
// whose output and error text are captured, and runs of assembled code.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/console.h"
#include "simulator/virtual_machine.h"
#include "simulator/tests/vm_assembler.h"

namespace drovin::test {

// A console whose keys come from `input` (through a pipe, so it is not a
// terminal) and whose output and error text are kept in memory.
class ScriptedConsole {
 public:
  explicit ScriptedConsole(std::string_view input = {}) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    if (!input.empty() &&
        write(fds[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
      throw std::runtime_error("input longer than a pipe holds");
    close(fds[1]);
    in_ = fds[0];
    out_ = open_memstream(&outText_, &outSize_);
    err_ = open_memstream(&errText_, &errSize_);
    console_ = new Console(in_, out_, err_);
  }
  ~ScriptedConsole() {
    delete console_;
    std::fclose(out_);
    std::fclose(err_);
    std::free(outText_);
    std::free(errText_);
    close(in_);
  }
  ScriptedConsole(const ScriptedConsole&) = delete;
  ScriptedConsole& operator=(const ScriptedConsole&) = delete;

  Console& console() { return *console_; }
  std::string Out() {
    std::fflush(out_);
    return std::string(outText_, outSize_);
  }
  std::string Err() {
    std::fflush(err_);
    return std::string(errText_, errSize_);
  }

 private:
  int in_ = -1;
  std::FILE* out_ = nullptr;
  std::FILE* err_ = nullptr;
  char* outText_ = nullptr;
  size_t outSize_ = 0;
  char* errText_ = nullptr;
  size_t errSize_ = 0;
  Console* console_ = nullptr;
};

// A machine over assembled code, with a scripted console.
struct MachineUnderTest {
  explicit MachineUnderTest(std::string_view source, std::string_view input = {})
      : code(Assemble(source)),
        io(input),
        vm(code.data(), static_cast<int>(code.size()), io.console()) {}

  // Steps until PC reaches `address` (by default the end of the code); fails
  // the run after `limit` steps.
  void StepTo(int address = -1, int limit = 100000) {
    const uint16_t stop =
        static_cast<uint16_t>(address < 0 ? static_cast<int>(code.size()) : address);
    for (int i = 0; vm.PC != stop; ++i) {
      if (i == limit) throw std::runtime_error("code did not reach its end");
      vm.Step();
    }
  }

  // The bytes from `from` up to SP.
  std::vector<uint8_t> Stack(uint16_t from) const {
    std::vector<uint8_t> bytes(static_cast<uint16_t>(vm.SP - from));
    vm.ReadBlock(from, bytes.data(), bytes.size());
    return bytes;
  }

  std::vector<uint8_t> code;
  ScriptedConsole io;
  VirtualMachine vm;
};

// Bytes written as hex pairs separated by blanks: "FF FF 01 00".
inline std::vector<uint8_t> HexBytes(std::string_view text) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    bytes.push_back(static_cast<uint8_t>(std::stoul(std::string(text.substr(i, 2)), nullptr, 16)));
    i += 2;
  }
  return bytes;
}

}  // namespace drovin::test
