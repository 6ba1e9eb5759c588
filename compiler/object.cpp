#include "compiler/object.h"

namespace Keelo {

Object::Object() : type(MakeBlank()) {}

bool IsGlobalVariable(const ObjectRef& object) {
  return object && object->kind == OK_VARIABLE && object->level == 0;
}

}  // namespace Keelo
