// Figures of the simulator's speed.
//
//   drovin_bench [outer-iterations]   (default 2000)
//     how many VM instructions per second the machine runs on a compute-bound
//     loop shaped like compiled code (locals, globals, loads, stores,
//     compares, jumps): two nested counting loops that add into a long global.
//   drovin_bench --count image.bin
//     the number of VM instructions that a flash image's program runs, counted
//     one step at a time (library calls print nothing).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "simulator/image_loader.h"
#include "simulator/tests/vm_assembler.h"
#include "simulator/virtual_machine.h"

namespace {

std::vector<uint8_t> LoopProgram(unsigned outer) {
  return drovin::test::Assemble(R"(
          LIFTN 4                                   ; long sum at 0
          GADDR 0 | CONSTL 0 | STORL
          CONST 0xFFFF | CONST 0 | JMP main
  main:   ENTER 4                                   ; word i at 0, word j at 2
          LADDR 2 | CONST 0 | STOR
  outer:  LADDR 2 | LOAD | CONST )" +
                                std::to_string(outer) + R"( | LTU | JMPF done
          LADDR 0 | CONST 0 | STOR
  inner:  LADDR 0 | LOAD | CONST 10000 | LTU | JMPF next
          GADDR 0 | GADDR 0 | LOADL | LADDR 0 | LOAD | LZFILL | LADD | STORL
          LADDR 0 | DUP | LOAD | CONST 1 | ADD | STOR
          JMP inner
  next:   LADDR 2 | DUP | LOAD | CONST 1 | ADD | STOR
          JMP outer
  done:   LEAVE | RET)");
}

// Instructions executed by a program until its run ends, one step at a time.
uint64_t CountInstructions(const uint8_t* code, int size, drovin::Console& console) {
  drovin::VirtualMachine vm(code, size, console);
  uint64_t steps = 0;
  for (; vm.PC != drovin::kEndOfProgram && vm.PC != drovin::kEndAddress &&
         vm.PC != drovin::kStopAddress;
       ++steps)
    vm.Step();
  return steps;
}

int CountImage(const char* path, drovin::Console& console) {
  if (drovin::ReadProgramImage(path, console) != 0) return 1;
  if (!drovin::ImageCode()) {
    std::fprintf(stderr, "no program in %s\n", path);
    return 1;
  }
  std::printf("%llu\n", static_cast<unsigned long long>(CountInstructions(
                            drovin::ImageCode(), drovin::ImageCodeSize(), console)));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int quiet = open("/dev/null", O_RDWR);
  std::FILE* nowhere = fdopen(dup(quiet), "w");
  drovin::Console console(quiet, nowhere, stderr);
  if (argc > 2 && std::strcmp(argv[1], "--count") == 0) return CountImage(argv[2], console);

  const unsigned outer =
      argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 2000;
  // The count grows by the same amount with every outer iteration.
  const std::vector<uint8_t> one = LoopProgram(1), two = LoopProgram(2);
  const uint64_t first = CountInstructions(one.data(), static_cast<int>(one.size()), console);
  const uint64_t second = CountInstructions(two.data(), static_cast<int>(two.size()), console);
  const uint64_t total = first + (second - first) * (outer - 1);

  const std::vector<uint8_t> code = LoopProgram(outer);
  drovin::VirtualMachine vm(code.data(), static_cast<int>(code.size()), console);
  const auto start = std::chrono::steady_clock::now();
  const drovin::RunEnd end = vm.Run();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const uint32_t sum = vm.ReadLong(0);
  const uint32_t expected = static_cast<uint32_t>(outer * (9999ull * 10000 / 2));
  std::printf("instructions: %llu in %.3f s\n", static_cast<unsigned long long>(total), seconds);
  std::printf("VM instructions per second: %.0f million (floor: 300 million)\n",
              total / seconds / 1e6);
  if (end != drovin::RunEnd::Normal || sum != expected) {
    std::printf("wrong result: sum %u, expected %u\n", sum, expected);
    return 1;
  }
  return 0;
}
