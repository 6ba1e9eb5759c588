/*
 * Turns parsed modules into flash contents in three walks over the same modules: addresses are
 * chosen, public symbols get their addresses, then the bytes are built with the slots filled in.
 * Symbols come before bytes because a slot may name a symbol of a later module. The walks share
 * placement.segments, which has one entry per segment in walk order, so a running index finds the
 * entry of each; all three must keep that order. After a failure the placement and the flash may
 * be partly filled.
 */
#include "resbuilder/sonaveth/placement.h"

#include <map>

#include "resbuilder/sonaveth/tool_text.h"

namespace sonaveth {
namespace {

// The end of the first range that overlaps [start, start + size), or 0 when none does.
uint32_t FirstConflictEnd(const std::vector<Range>& ranges, uint32_t start, uint32_t size) {
  // An empty segment occupies nothing, yet the test below would report it as overlapping when it
  // starts inside a range.
  if (size == 0) return 0;
  // A range that matches ends above start, so the result is never 0 for a real conflict and a
  // caller that moves to it always advances.
  for (const Range& r : ranges)
    if (start < r.end && r.start < start + size) return r.end;
  return 0;
}

bool ChooseAddresses(const std::vector<McoModule>& modules, std::vector<Range> blocked,
                     const std::vector<Range>& excluded, Placement& placement, std::string& error) {
  // Absolute segments first: they are fixed, and relocatable ones go around them.
  for (const McoModule& module : modules)
    for (const McoSegment& segment : module.segments) {
      if (!segment.absolute) continue;
      // The address is compared first so that the subtraction cannot wrap. Only the excluded
      // ranges are tested here, not busy bytes or other absolute segments; flash.Put can still
      // refuse the bytes later.
      if (segment.address > kFlashSize || segment.Size() > kFlashSize - segment.address ||
          FirstConflictEnd(excluded, segment.address, segment.Size())) {
        error = "segment " + segment.name + " of " + module.path + " at " +
                AddressText(segment.address) + " lies outside the usable flash";
        return false;
      }
      blocked.push_back({segment.address, segment.address + segment.Size()});
    }
  uint32_t cursor = 0;
  for (const McoModule& module : modules)
    for (const McoSegment& segment : module.segments) {
      uint32_t start = segment.address;
      // The ranges are not sorted, so all are tested again after each move. With 0 to 30000h and
      // 80000h to F0000h blocked, a segment of 60000h bytes moves from 0 to 30000h, still reaches
      // into the second range, and lands at F0000h. The cursor never goes back, so later segments
      // do not fill the gap left behind.
      if (!segment.absolute) {
        while (uint32_t end = FirstConflictEnd(blocked, cursor, segment.Size())) cursor = end;
        if (cursor > kFlashSize || segment.Size() > kFlashSize - cursor) {
          error = "out of memory placing segment " + segment.name + " of " + module.path;
          return false;
        }
        start = cursor;
        cursor += segment.Size();
        blocked.push_back({start, cursor});
      }
      placement.segments.push_back(
          {segment.name, segment.segmentClass, module.path, start, segment.Size()});
    }
  return true;
}

bool CollectSymbols(const std::vector<McoModule>& modules, Placement& placement,
                    std::map<std::string, uint32_t>& addresses, std::string& error) {
  size_t index = 0;
  for (const McoModule& module : modules)
    for (const McoSegment& segment : module.segments) {
      // Follows the offset inside the segment: a symbol gets the address of whatever comes after
      // it. In a segment at 30000h, a symbol after 16 data bytes and one slot is at 30014h.
      uint32_t address = placement.segments[index++].start;
      for (const McoItem& item : segment.items) {
        if (item.kind == McoItem::Public) {
          // emplace keeps the first entry and reports false for a name already there, whether from
          // this module or another.
          if (!addresses.emplace(item.name, address).second) {
            error = "symbol " + item.name + " defined twice (" + module.path + ")";
            return false;
          }
          placement.symbols.push_back({item.name, module.path, address});
        }
        address += item.kind == McoItem::Slot ? 4 : static_cast<uint32_t>(item.bytes.size());
      }
    }
  return true;
}

// The message for a slot whose symbol no module defines. It names the modules
// that were searched, not the one that refers to the symbol: that may be a
// work file the user never saw (the resource builder's address slots).
std::string UnresolvedSymbol(const std::string& name, const McoModule& referrer,
                             const std::vector<McoModule>& modules) {
  std::vector<std::string> searched;
  // Compares object addresses, so referrer must be an element of modules itself; a copy would
  // never match.
  for (const McoModule& module : modules)
    if (&module != &referrer) searched.push_back(module.path);
  std::string where = searched.empty() ? "any module" : searched.front();
  // Three paths read "a, b or c".
  for (size_t i = 1; i < searched.size(); ++i)
    where += (i + 1 == searched.size() ? " or " : ", ") + searched[i];
  return "unresolved symbol " + name + ": not defined in " + where;
}

}  // namespace

bool PlaceModules(const std::vector<McoModule>& modules, const std::vector<Range>& excluded,
                  const std::vector<Range>& busy, FlashSpace& flash, Placement& placement,
                  std::string& error) {
  std::vector<Range> blocked = excluded;
  blocked.insert(blocked.end(), busy.begin(), busy.end());
  std::map<std::string, uint32_t> addresses;
  if (!ChooseAddresses(modules, blocked, excluded, placement, error) ||
      !CollectSymbols(modules, placement, addresses, error))
    return false;

  size_t index = 0;
  for (const McoModule& module : modules)
    for (const McoSegment& segment : module.segments) {
      std::vector<uint8_t> bytes;
      for (const McoItem& item : segment.items) {
        if (item.kind == McoItem::Data)
          bytes.insert(bytes.end(), item.bytes.begin(), item.bytes.end());
        if (item.kind != McoItem::Slot) continue;
        const auto found = addresses.find(item.name);
        if (found == addresses.end()) {
          error = UnresolvedSymbol(item.name, module, modules);
          return false;
        }
        // Lowest byte first: 0002FFF0h is stored as F0 FF 02 00. The four bytes match what
        // McoSegment::Size counts for a slot.
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(found->second >> (8 * k)));
      }
      if (!flash.Put(placement.segments[index++].start, bytes, error)) return false;
    }
  return true;
}

std::string MapText(const Placement& placement) {
  std::string text = "; placement map\n";
  // The second address is the first one past the segment: 14h bytes at 30000h give 030000h and
  // 030014h.
  for (const PlacedSegment& s : placement.segments)
    text += "segment " + s.name + " " + s.segmentClass + " " + AddressText(s.start) + " " +
            AddressText(s.start + s.size) + " " + s.module + "\n";
  for (const PlacedSymbol& s : placement.symbols)
    text += "symbol " + s.name + " " + AddressText(s.address) + " " + s.module + "\n";
  return text;
}

}  // namespace sonaveth
