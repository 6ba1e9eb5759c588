// Symbol objects: every named thing of a compiled program (variable,
// parameter, function, label, type name, tag, enumeration constant, string
// literal).
#pragma once

#include <string>

#include "compiler/block_pool.h"
#include "compiler/safeptr.h"
#include "compiler/type.h"

namespace Keelo {

enum ObjectKinds {
  OK_UNDEF = 0,     // the placeholder "$undef" only
  OK_VARIABLE = 1,  // variables, members, string literals
  OK_PARAMETER = 2,
  OK_LABEL = 3,
  OK_FUNCTION = 4,
  OK_TYPE = 6,      // type names and tags
  OK_CONSTANT = 7,  // enumeration constants
};

enum StorageClasses {
  SC_NONE = 0,
  SC_STATIC = 1,
  SC_PUBLIC = 2,
  SC_AUTO = 3,
  SC_EXTERN = 4,
  SC_TYPEDEF = 5,
};

struct Object {
  std::wstring name;
  int kind = OK_UNDEF;
  int level = 0;     // 0 for static storage, else the declaring scope's depth
  int address = -1;  // -1 while not assigned
  StrongRef<Type> type;
  int storage = SC_NONE;
  bool used = false;  // code takes its address
  int codeSize = -1;  // a function's code length once compiled

  Object();                               // a blank type
  explicit Object(StrongRef<Type> type);  // that type; a blank one when null

  KEELO_POOLED_RECORD(Object)
};

using ObjectRef = StrongRef<Object>;

// True for a variable with static storage.
bool IsGlobalVariable(const ObjectRef& object);

}  // namespace Keelo
