// The library stubs that do more than trace their call and return 0. Each is
// named after the module library function it stands for (without the leading
// underscore of the firmware's names); the tables in stub_tables.cpp reach
// them by SYSCALL and SYSOP number.
#pragma once

namespace drovin {

class VirtualMachine;

namespace stubs {

// Stubs that print their arguments in the trace line.
void RecordMsg(VirtualMachine& vm);
void PlayMsg(VirtualMachine& vm);
void CopyMsg(VirtualMachine& vm);
void EraseMsg(VirtualMachine& vm);
void PlaySnd(VirtualMachine& vm);
void DelayMilliSecs(VirtualMachine& vm);
void DelaySecs(VirtualMachine& vm);
void GetInputWeak(VirtualMachine& vm);
void GetInput(VirtualMachine& vm);
void SpiConfig(VirtualMachine& vm);
void SpiXfer(VirtualMachine& vm);

// The serial line, keys, LEDs and the typed recognition result on the console.
void Crlf232(VirtualMachine& vm);
void Put232(VirtualMachine& vm);
void Wait232(VirtualMachine& vm);
void SendString232(VirtualMachine& vm);
void Send232H4(VirtualMachine& vm);
void Send232H8(VirtualMachine& vm);
void Send232H16Val(VirtualMachine& vm);
void Send232D8(VirtualMachine& vm);
void Send232D16(VirtualMachine& vm);
void K2SR(VirtualMachine& vm);
void GetInputStrong(VirtualMachine& vm);
void SetOutput(VirtualMachine& vm);

// The memory card on a disk image file.
void MmcInitialize(VirtualMachine& vm);
void MmcStatus(VirtualMachine& vm);
void MmcRead(VirtualMachine& vm);
void MmcWrite(VirtualMachine& vm);
void MmcIoctl(VirtualMachine& vm);

// The C library on data memory.
void memset(VirtualMachine& vm);
void memchr(VirtualMachine& vm);
void memcmp(VirtualMachine& vm);
void memcpy(VirtualMachine& vm);
void memmove(VirtualMachine& vm);
void strcat(VirtualMachine& vm);
void strncat(VirtualMachine& vm);
void strcpy(VirtualMachine& vm);
void strncpy(VirtualMachine& vm);
void strcmp(VirtualMachine& vm);
void strncmp(VirtualMachine& vm);
void strchr(VirtualMachine& vm);
void strrchr(VirtualMachine& vm);
void strspn(VirtualMachine& vm);
void strcspn(VirtualMachine& vm);
void strlen(VirtualMachine& vm);
void strpbrk(VirtualMachine& vm);
void strstr(VirtualMachine& vm);
void atoi(VirtualMachine& vm);
void atol(VirtualMachine& vm);
void strtol(VirtualMachine& vm);
void strtoul(VirtualMachine& vm);

// Builtins (SYSOP): they work on the stack top.
void div(VirtualMachine& vm);
void ldiv(VirtualMachine& vm);
void abs(VirtualMachine& vm);
void labs(VirtualMachine& vm);
void rand(VirtualMachine& vm);
void srand(VirtualMachine& vm);

}  // namespace stubs
}  // namespace drovin
