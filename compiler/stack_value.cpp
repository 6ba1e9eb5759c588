/*
 * Builds the shared type objects and the stack values for lvalues and constants, with the
 * arithmetic that fits a constant to its type's width.
 */
#include "compiler/stack_value.h"

namespace Keelo {

SharedTypes::SharedTypes() : blank_(MakeBlank()) {
  basic_[TK_VOID] = MakeVoid();
  for (bool isSigned : {false, true}) {
    basic_[isSigned ? TK_CHAR : TK_UCHAR] = MakeChar(isSigned);
    basic_[isSigned ? TK_SHORT : TK_USHORT] = MakeShort(isSigned);
    basic_[isSigned ? TK_INT : TK_UINT] = MakeInt(isSigned);
    basic_[isSigned ? TK_LONG : TK_ULONG] = MakeLong(isSigned);
    for (bool isLong : {false, true}) {
      // Indexed by isLong first, then isSigned: literals_[1][0] is the unsigned long.
      literals_[isLong][isSigned] = isLong ? MakeLong(isSigned) : MakeInt(isSigned);
      literals_[isLong][isSigned]->isConst = true;
    }
  }
}

StackValue MakeLValue(const StrongRef<Object>& object) {
  StackValue sval;
  sval.AssignLValue(object);
  return sval;
}

void StackValue::AssignConstant(const StrongRef<Type>& t, uint32_t v) {
  // Must precede the extension, which reads the member type, not t.
  Reset(t);
  filled = true;
  value = ExtendToType(v, type);
}

StackValue MakeConstant(const StrongRef<Type>& type, uint32_t value) {
  StackValue sval;
  sval.AssignConstant(type, value);
  return sval;
}

// A null pointee or a size of zero or less steps by 1, so the result is always positive.
int StepSize(const StrongRef<Type>& pointee) {
  return pointee && pointee->size > 0 ? pointee->size : 1;
}

int Log2Exact(uint32_t v) {
  // v & (v - 1) clears the lowest set bit: 8 passes and gives 3, 12 leaves 8 and gives -1.
  if (v == 0 || (v & (v - 1)) != 0) return -1;
  int i = 0;
  while (v >>= 1) ++i;
  return i;
}

// Truncates to the type's size, then widens by its signedness: 0x1FF in one byte becomes
// 0xFFFFFFFF signed, 0xFF unsigned. A null type or another size leaves the value unchanged.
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
    default: return value;
  }
}

}  // namespace Keelo
