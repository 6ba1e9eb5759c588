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

  // Becomes a new value of the type, as StackValue(t) would be, in place.
  void Reset(const StrongRef<Type>& t) {
    filled = false;
    offset = -1;
    type = t;
    object = nullptr;
    lvalue = false;
    value = 0;
  }
  // Becomes the constant (see MakeConstant), in place.
  void AssignConstant(const StrongRef<Type>& t, uint32_t v);
  // Becomes the l-value of the object (see MakeLValue), in place.
  void AssignLValue(const StrongRef<Object>& o) {
    filled = false;
    offset = 0;
    type = o->type;
    object = o;
    lvalue = true;
    value = 0;
  }

  bool IsFilled() const { return filled; }
  bool HasOffset() const { return offset >= 0; }
  bool IsLValue() const { return lvalue; }
};

// One record of each basic type (void and the eight integer kinds), shared by
// the values that conversions, operators and constants give and by the
// declarations that name the type. No routine changes such a record in
// place: expression results are never changed, and a declarator that
// qualifies a type first takes a copy of a shared one (Holds tells).
class SharedTypes {
 public:
  SharedTypes();
  // Kinds TK_VOID to TK_LONG.
  const StrongRef<Type>& Basic(int kind) const { return basic_[kind]; }
  const StrongRef<Type>& Int(bool isSigned) const { return basic_[isSigned ? TK_INT : TK_UINT]; }
  const StrongRef<Type>& Long(bool isSigned) const { return basic_[isSigned ? TK_LONG : TK_ULONG]; }
  const StrongRef<Type>& Void() const { return basic_[TK_VOID]; }
  // The const int or long of a number or character literal.
  const StrongRef<Type>& Literal(bool isLong, bool isSigned) const {
    return literals_[isLong][isSigned];
  }
  // The type of labels, which have none.
  const StrongRef<Type>& Blank() const { return blank_; }
  // Whether the type is one of the shared basic records.
  bool Holds(const StrongRef<Type>& type) const {
    return type && type->kind >= TK_VOID && type->kind <= TK_LONG && type == basic_[type->kind];
  }

 private:
  StrongRef<Type> basic_[TK_LONG + 1];
  StrongRef<Type> literals_[2][2];
  StrongRef<Type> blank_;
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
  std::wstring name;         // empty for an abstract declarator
  StrongRef<Type> type;      // the declared type
  StrongRef<Object> parent;  // the object declared for it, once declared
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
