// The resource data builder's exported functions (libGastrel.so).
//
// Called by the toolchain driver in a fixed order: ResData_Init once,
// ResData_AddFile per resource module, ResData_AddSymbol per open far symbol,
// ResData_Process, ResData_GetNextSymbol until it returns 0, ResData_Build.
// Strings are 8-bit and zero-terminated; the library copies what it keeps.
#pragma once

#define RESDATA_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// Finds the Sonaveth folder and empties both lists. 0, or -1 after R001.
RESDATA_API int ResData_Init(void);

// Appends a resource module path (".mco"). 1 when appended, 0 otherwise.
RESDATA_API int ResData_AddFile(const char* path);

// Appends a resource symbol name with address -1. 1 when appended, 0 otherwise.
RESDATA_API int ResData_AddSymbol(const char* name);

// Places the resource data with the Sonaveth tools; `base` is a path without
// extension that names the work files. The number of symbols when they were
// placed, 0 when there is nothing to do, minus the error number after its message.
RESDATA_API int ResData_Process(const char* base);

// Hands out the next (name, address) pair: 1, or 0 at the end (name null,
// address -1). The name stays owned by the library until the lists are emptied.
RESDATA_API int ResData_GetNextSymbol(const char** name, int* address);

// Builds the flash image base ".bin" and ".hex" from the program image, the
// resource image (empty or null when there are no resources) and the runtime
// version. 0, or -7 after R007.
RESDATA_API int ResData_Build(const char* base, const char* programImage, const char* resourceImage,
                              int runtimeVersion);

// Empties both lists. 0.
RESDATA_API int ResData_Exit(void);

#ifdef __cplusplus
}
#endif
