// Placeholder tables: every entry is empty until the library stubs are written.
#include "simulator/stub_tables.h"

namespace drovin {

const NativeStub NativeFunctionTable[kNativeCount] = {};
const NativeStub HighNativeFunctionTable[kHighNativeCount] = {};
const NativeStub BuiltinFunctionTable[kBuiltinCount] = {};

}  // namespace drovin
