// The exported functions of the compiler and linker library, called by name
// by the toolchain driver in this order: Compile_Init, Compile_File for each
// preprocessed source, Merge_Start, Merge_GetNextSymbol until it returns 0,
// Merge_SetSymbolAddr for each placed far symbol, Merge_Link (or
// Merge_LinkFiles),
// Merge_GetVersion, and Compile_Exit last. Strings are 8-bit (Latin-1).
#pragma once

#define TOLVANE_EXPORT __attribute__((visibility("default")))

extern "C" {

// 0; -37 on failure (also when a compilation state already exists).
TOLVANE_EXPORT int Compile_Init(int link);
// The error count so far shifted left by 16 (0 when no error occurred); -87
// when a diagnostic stopped the file; -98 when releasing the scanner failed.
TOLVANE_EXPORT int Compile_File(const char* path);
// Always 0.
TOLVANE_EXPORT int Compile_Option(int option, int value);
// 0; -58 on failure.
TOLVANE_EXPORT int Compile_Exit(void);
// The number of far symbols; -119 on failure.
TOLVANE_EXPORT int Merge_Start(void);
// 1 with the next far symbol's name in the buffer (cut to fit); 0 at the end.
TOLVANE_EXPORT int Merge_GetNextSymbol(char* buffer, int size);
// 1 when the name is a far symbol (the address is set when below 0x1000000);
// 0 when it is not or on failure.
TOLVANE_EXPORT int Merge_SetSymbolAddr(const char* name, int address);
// 0; -184 when linking failed; -192 when the file cannot be created; -197
// when it cannot be written.
TOLVANE_EXPORT int Merge_Link(const char* path);
// Merge_Link with the debug lines written to `debugLines` in place of
// "output.kdbg" in the current folder.
TOLVANE_EXPORT int Merge_LinkFiles(const char* path, const char* debugLines);
// The program's runtime version (255 unless a source sets it).
TOLVANE_EXPORT int Merge_GetVersion(void);

}  // extern "C"
