/*
 * Constructs objects, with a blank type where none is given, and recognises level-0 variables.
 */
#include "compiler/object.h"

namespace Keelo {

Object::Object() : type(MakeBlank()) {}

Object::Object(StrongRef<Type> t) : type(t ? std::move(t) : MakeBlank()) {}

bool IsGlobalVariable(const ObjectRef& object) {
  return object && object->kind == OK_VARIABLE && object->level == 0;
}

}  // namespace Keelo
