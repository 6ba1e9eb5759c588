// The exported functions of libGastrel.so.
#include "resbuilder/resdata.h"

#include <new>

#include "resbuilder/sonaveth_folder.h"
#include "resbuilder/resource_errors.h"
#include "resbuilder/resource_state.h"

namespace gastrel {

// Created on the first call and shared by the exported functions, so a call works on what the
// earlier ones left.
ResourceState& State() {
  static ResourceState state;
  return state;
}

}  // namespace gastrel

using gastrel::State;

namespace {

// A null pointer becomes an empty text, because a std::string must not be built from null.
std::string Text(const char* s) { return s ? s : ""; }

}  // namespace

int ResData_Init(void) {
  std::string folder;
  if (!gastrel::FindSonavethFolder(folder)) return gastrel::ReportResourceError(1);
  // Reached only once a folder is found, so a failed search leaves the earlier lists in place.
  State().Clear();
  State().sonavethFolder = folder;
  return 0;
}

int ResData_AddFile(const char* path) {
  if (!path) return 0;
  // Callers come through a C interface, so running out of memory becomes a return value here
  // instead of an exception that leaves the library.
  try {
    State().resourceFiles.emplace_back(path);
    return 1;
  } catch (const std::bad_alloc&) { return 0; }
}

int ResData_AddSymbol(const char* name) {
  if (!name) return 0;
  try {
    State().resourceSymbols.emplace_back(name, -1);
    return 1;
  } catch (const std::bad_alloc&) { return 0; }
}

int ResData_Process(const char* base) {
  try {
    return gastrel::ProcessResources(State(), Text(base));
  } catch (const std::bad_alloc&) { return -1; }
}

int ResData_GetNextSymbol(const char** name, int* address) {
  // The outputs get their end-of-list values first. Either pointer may be null, and the cursor
  // still advances. ProcessResources sets it back to the first pair once the addresses are known.
  if (name) *name = nullptr;
  if (address) *address = -1;
  gastrel::ResourceState& state = State();
  if (state.symbolCursor >= state.resourceSymbols.size()) return 0;
  const auto& pair = state.resourceSymbols[state.symbolCursor++];
  if (name) *name = pair.first.c_str();
  if (address) *address = pair.second;
  return 1;
}

int ResData_Build(const char* base, const char* programImage, const char* resourceImage,
                  int runtimeVersion) {
  try {
    return gastrel::BuildFlashImage(State(), Text(base), Text(programImage), Text(resourceImage),
                                    runtimeVersion);
  } catch (const std::bad_alloc&) { return -1; }
}

// Names handed out by ResData_GetNextSymbol are invalid after this; the folder stays set.
int ResData_Exit(void) {
  State().Clear();
  return 0;
}
