// The case table of one switch statement: the case values with the labels of
// their code, in ascending order, and the default case.
#pragma once

#include <map>

#include "compiler/object.h"
#include "compiler/safeptr.h"

namespace Keelo {

class Generator;

class SwitchList {
 public:
  // The key under which the default case is kept.
  static constexpr int kDefaultKey = -1;

  // Adds a case; its key is the 16-bit value the VM compares (the upper 16
  // bits must be zero). False when the key is already present.
  bool AddCase(int key, const StrongRef<Object>& label);
  // Adds the default case; false when there already is one.
  bool AddDefault(const StrongRef<Object>& label);
  bool Empty() const { return cases_.empty(); }

  // Inserts the case table at `position`, where the jump to the end of the
  // switch stands: JMPTBL with one {key, displacement} entry per case in
  // ascending key order, then a jump to the default case when there is one.
  // The labels must be placed; their addresses are read as the code stands
  // before the insertion.
  void Emit(Generator& generator, int position) const;

 private:
  std::map<int, StrongRef<Object>> cases_;
};

}  // namespace Keelo
