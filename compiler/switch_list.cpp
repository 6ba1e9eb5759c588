// The case table of a switch statement and its insertion into the code.
#include "compiler/switch_list.h"

#include "compiler/error_manager.h"
#include "compiler/generator.h"
#include "compiler/vmisa/opcodes.h"

namespace Keelo {

bool SwitchList::AddCase(int key, const StrongRef<Object>& label) {
  int n = key;
  CHECK(!(n & 0xFFFF0000));
  return cases_.emplace(n, label).second;
}

bool SwitchList::AddDefault(const StrongRef<Object>& label) {
  return cases_.emplace(kDefaultKey, label).second;
}

void SwitchList::Emit(Generator& generator, int position) const {
  auto defaultCase = cases_.find(kDefaultKey);
  const bool hasDefault = defaultCase != cases_.end();
  const int count = static_cast<int>(cases_.size()) - (hasDefault ? 1 : 0);
  // Entries count from the table's end; the code behind the insertion point
  // moves by the table's length, so a label's displacement is its distance
  // from the insertion point (plus the default jump that follows the table).
  const int base = hasDefault ? position - 3 : position;

  generator.BeginInsertion(position);
  generator.EmitOp16(vm::JMPTBL, 4 * count);
  for (const auto& [key, label] : cases_) {
    if (key == kDefaultKey) continue;
    generator.Emit16(key);
    generator.Emit16(label->address - base);
  }
  if (hasDefault) generator.EmitRelative(vm::JMP, defaultCase->second);
  generator.EndInsertion();
}

}  // namespace Keelo
