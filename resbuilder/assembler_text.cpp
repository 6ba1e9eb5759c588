/*
 * Emits one .dcd per symbol in deque order, so a symbol's position there decides its slot; only
 * the name of each pair reaches the text.
 */
#include "resbuilder/assembler_text.h"

#include <cstdio>

#include "resbuilder/hex_reader.h"

namespace gastrel {

std::string AssemblerText(const std::deque<std::pair<std::string, int>>& symbols) {
  char head[64];
  std::snprintf(head, sizeof head, ".aseg VM_USER_DATA, const\n.org %06Xh\n\n", kSlotTableBase);
  std::string text = head;
  for (const auto& symbol : symbols)
    text += ".extrn (const) " + symbol.first + "\n\t.dcd " + symbol.first + "\n\n";
  text += ".end\n";
  return text;
}

}  // namespace gastrel
