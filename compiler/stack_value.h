// The records that the expression, statement and declaration productions pass
// between each other: the stack value that describes what the code emitted for
// a sub-expression leaves on the VM stack, a recorded point in the code and
// the source, and the declaration record of one declarator.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/object.h"
#include "compiler/safeptr.h"
#include "compiler/type.h"

namespace Keelo {

// What the code of a sub-expression leaves on the VM stack.
struct StackValue {
  bool filled = false;     // a compile-time constant, held in `value`
  int offset = -1;         // displacement from `object`'s address when known
  StrongRef<Type> type;    // the value's type, or the designated object's
  WeakRef<Object> object;  // the object the address designates or points into
  bool lvalue = false;     // the code left the object's address, not its value
  uint32_t value = 0;      // the constant when `filled`

  StackValue() = default;
  explicit StackValue(const StrongRef<Type>& t) : type(t) {}

  bool IsFilled() const { return filled; }
  bool HasOffset() const { return offset >= 0; }
  bool IsLValue() const { return lvalue; }
};

// The l-value of an object: its address is on the stack, at displacement 0.
StackValue MakeLValue(const StrongRef<Object>& object);

// A constant of the given type; its value is extended from the type's width.
StackValue MakeConstant(const StrongRef<Type>& type, uint32_t value);

// A point in the code being generated, with the source point it stands for.
struct CodePosition {
  int offset = -1;                // code offset in the code Generator
  const wchar_t* file = nullptr;  // interned source file name
  int line = -1;
  int column = -1;
};

// The declaration record that the declarator productions fill.
struct Decl {
  std::wstring name;        // empty for an abstract declarator
  StrongRef<Type> type;     // the declared type
  StrongRef<Object> parent; // the object declared for it, once declared
};

// The bit index of a power of two, else -1.
int Log2Exact(uint32_t v);

// Bytes of one step of a pointer to `pointee` (indexing, ++, --, pointer
// arithmetic): its size; void and types of unknown size step by one byte.
int StepSize(const StrongRef<Type>& pointee);

// A 32-bit constant reduced to the width of its type and extended again by the
// type's signedness, as the VM holds a value of that type: 1- and 2-byte
// values are sign- or zero-extended, 4-byte values are kept.
uint32_t ExtendToType(uint32_t value, const StrongRef<Type>& type);

}  // namespace Keelo
