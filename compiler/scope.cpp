#include "compiler/scope.h"

#include <algorithm>

namespace Keelo {

bool Scope::Lists(const StrongRef<Object>& object) const {
  return std::find(objects.begin(), objects.end(), object) != objects.end();
}

}  // namespace Keelo
