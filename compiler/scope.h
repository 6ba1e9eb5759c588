// A scope: the objects declared in one block, function, member list or file,
// and the data offsets handed out in it.
#pragma once

#include <string>
#include <vector>

#include "compiler/object.h"
#include "compiler/safeptr.h"

namespace Keelo {

struct Scope {
  std::wstring name;
  // In declaration order; an object may be listed more than once, and in
  // more than one scope.
  std::vector<StrongRef<Object>> objects;
  int highWater = 0;  // largest data size reached here and in closed inner scopes
  int dataSize = 0;   // next free data offset
  int paramSize = 0;  // next free parameter offset
  bool returned = false;
  StrongRef<Scope> parent;

  Scope() = default;
  explicit Scope(std::wstring name) : name(std::move(name)) {}

  // Whether the list holds this very object.
  bool Lists(const StrongRef<Object>& object) const;
};

using ScopeRef = StrongRef<Scope>;

}  // namespace Keelo
