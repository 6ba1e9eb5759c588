#include "compiler/stack_value.h"

namespace Keelo {

StackValue MakeLValue(const StrongRef<Object>& object) {
  StackValue sval(object->type);
  sval.object = object;
  sval.offset = 0;
  sval.lvalue = true;
  return sval;
}

StackValue MakeConstant(const StrongRef<Type>& type, uint32_t value) {
  StackValue sval(type);
  sval.filled = true;
  sval.value = ExtendToType(value, type);
  return sval;
}

int StepSize(const StrongRef<Type>& pointee) {
  return pointee && pointee->size > 0 ? pointee->size : 1;
}

int Log2Exact(uint32_t v) {
  if (v == 0 || (v & (v - 1)) != 0) return -1;
  int i = 0;
  while (v >>= 1) ++i;
  return i;
}

uint32_t ExtendToType(uint32_t value, const StrongRef<Type>& type) {
  if (!type) return value;
  bool isSigned = IsSigned(type);
  switch (type->size) {
    case 1:
      return isSigned ? static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(value)))
                      : (value & 0xFFu);
    case 2:
      return isSigned ? static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(value)))
                      : (value & 0xFFFFu);
    default:
      return value;
  }
}

}  // namespace Keelo
