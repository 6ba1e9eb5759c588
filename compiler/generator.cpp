#include "compiler/generator.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>

#include "compiler/error_manager.h"
#include "compiler/vmisa/opcodes.h"
#include "platform/text.h"

namespace Keelo {

namespace {

bool IsJumpOpcode(int op) { return op == vm::JMP || op == vm::JMPT || op == vm::JMPF; }

bool IsFarObject(const Object& object) { return object.type && object.type->isFar; }

// std::partition_point for the site tables, searched from the end. The code
// being written or reshaped is nearly always the current function, at the
// tail of tables that span the whole program: probes at distances 1, 2, 4,
// ... from the end bound the point, and a binary search finds it within.
template <class It, class Pred>
It TailPartitionPoint(It first, It last, Pred pred) {
  It high = last;  // everything from here on fails pred
  for (typename std::iterator_traits<It>::difference_type step = 1; high != first; step *= 2) {
    It probe = high - first > step ? high - step : first;
    if (pred(*probe)) return std::partition_point(probe + 1, high, pred);
    high = probe;
  }
  return first;
}

// Index of the first element of an ascending vector whose key is >= x.
template <class T, class Key>
size_t FirstAtOrAbove(const std::vector<T>& v, int x, Key key) {
  return TailPartitionPoint(v.begin(), v.end(), [&](const T& e) { return key(e) < x; }) -
         v.begin();
}

}  // namespace

// One reshaping of the code: where an old offset goes, and where a jump's
// target goes given the part of the code the jump itself stands in.
struct Generator::Reshape {
  enum Kind { Insert, Move, Delete } kind;
  int a, b, c;  // Insert: base, n; Move: start1, start2, length; Delete: first start
  // Delete: the ranges {start, count}, ascending and apart, and the bytes
  // removed in front of each.
  std::vector<std::pair<int, int>> ranges;
  std::vector<int> before;

  static Reshape Removal(std::vector<std::pair<int, int>> ranges) {
    Reshape r{Delete, ranges.empty() ? 0 : ranges.front().first, 0, 0, std::move(ranges), {}};
    int sum = 0;
    for (const auto& [start, count] : r.ranges) {
      r.before.push_back(sum);
      sum += count;
    }
    r.before.push_back(sum);
    return r;
  }
  // Delete: the index of the first range that ends above x.
  size_t RangeAbove(int x) const {
    return std::partition_point(ranges.begin(), ranges.end(),
                                [&](const std::pair<int, int>& g) { return g.first + g.second <= x; }) -
           ranges.begin();
  }

  // Insert: 0 in front of the base, 1 behind it. Move: 0 in front, 1 the
  // moved block, 2 the code behind it, 3 past the end. Delete: unused.
  int Region(int x) const {
    switch (kind) {
      case Insert: return x < a ? 0 : 1;
      case Move: return x < a ? 0 : x < b ? 1 : x < c ? 2 : 3;
      case Delete: break;
    }
    return 0;
  }
  bool Removes(int x) const {
    if (kind != Delete) return false;
    size_t i = RangeAbove(x);
    return i < ranges.size() && x >= ranges[i].first;
  }
  int Site(int x) const {
    switch (kind) {
      case Insert: return x >= a ? x + b : x;
      case Move:
        if (x >= a && x < b) return x + (c - b);
        if (x >= b && x < c) return x - (b - a);
        return x;
      case Delete: return x - before[RangeAbove(x)];
    }
    return x;
  }
  // A target on a border keeps its meaning for the jump: the end of the code
  // the jump stands in, else the start of the code that began there.
  int Target(int t, int region) const {
    if (t == 0) return 0;  // no target yet
    switch (kind) {
      case Insert:
        if (t < a) return t;
        if (t == a) return region == 0 ? a : a + b;
        return t + b;
      case Move: {
        const int s1 = a, s2 = b, len = c;
        if (t < s1 || t > len) return t;
        if (t == s1) return region == 0 ? s1 : s1 + (len - s2);
        if (t < s2) return t + (len - s2);
        if (t == s2) return region == 1 ? len : s1;
        if (t < len) return t - (s2 - s1);
        return region == 2 ? s1 + (len - s2) : len;
      }
      case Delete: {
        // Into removed code: the place where it was.
        size_t i = RangeAbove(t);
        if (i < ranges.size() && t > ranges[i].first) return ranges[i].first - before[i];
        return t - before[i];
      }
    }
    return t;
  }
  // Delete: a code address moves down by every range that starts at or
  // below it.
  int CodeAddress(int v) const {
    size_t i = std::partition_point(ranges.begin(), ranges.end(),
                                    [&](const std::pair<int, int>& g) { return g.first <= v; }) -
               ranges.begin();
    return v - before[i];
  }
};

Generator::Generator(Parser* parser, bool tracksLabels)
    : parser(parser), tracksLabels_(tracksLabels) {
  code.resize(kReservedRoom);
}

// ---------------------------------------------------------------- writing

int Generator::ReserveByteSlow() {
  if (static_cast<size_t>(length) + 1 > code.size()) code.resize(code.size() * 2 + 16);
  if (insertBase < 0) return length++;
  std::memmove(&code[insertPos + 1], &code[insertPos], length - insertPos);
  ++length;
  return insertPos++;
}

void Generator::Emit16(int value) {
  EmitByte(value & 0xFF);
  EmitByte((value >> 8) & 0xFF);
}

void Generator::Emit32(uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) EmitByte((value >> shift) & 0xFF);
}

void Generator::EmitOp8(int opcode, int value) {
  EmitByte(opcode);
  EmitByte(value);
}

void Generator::EmitOp16(int opcode, int value) {
  int p = ReserveByte();
  code[p] = static_cast<uint8_t>(opcode);
  if (opcode == vm::ENTER && insertBase < 0) functionStart_ = p;
  Emit16(value);
  if (IsJumpOpcode(opcode)) RecordJump(p + 1, false);
  if (opcode == vm::JMPTBL) RecordJump(p + 1, true);
}

void Generator::EmitOp32(int opcode, uint32_t value) {
  EmitByte(opcode);
  Emit32(value);
}

void Generator::AppendBytes(const uint8_t* bytes, int count) {
  for (int i = 0; i < count; ++i) EmitByte(bytes[i]);
}

// ---------------------------------------------------------------- addresses

int Generator::AddressOf(int site, const WeakRef<Object>& object) {
  object->used = true;
  if (object->kind == OK_FUNCTION) AddRelocation(site);
  if (object->address < 0) {
    AddReference(site, object);
    return 0;
  }
  return object->address;
}

void Generator::EmitAddress(const WeakRef<Object>& object, int displacement) {
  int site = insertBase < 0 ? length : insertPos;
  uint32_t value = static_cast<uint32_t>(AddressOf(site, object) + displacement);
  if (IsFarObject(*object)) Emit32(value);
  else Emit16(static_cast<int>(value));
}

void Generator::EmitOpAddress(int opcode, const WeakRef<Object>& object, int displacement) {
  EmitByte(opcode);
  EmitAddress(object, displacement);
}

void Generator::EmitRelative(int opcode, const WeakRef<Object>& label) {
  const WeakRef<Object>& obj = label;
  CHECK(obj->kind==OK_LABEL);
  int p = ReserveByte();
  code[p] = static_cast<uint8_t>(opcode);
  int value = AddressOf(p + 1, label) - (p + 3);
  Emit16(value);
  RecordJump(p + 1, false);
}

// ---------------------------------------------------------------- jump handles

void Generator::RecordJump(int site, bool table) {
  JumpRecord record{site, static_cast<int>(handleSite_.size())};
  handleSite_.push_back(site);
  if (!table) lastJump_ = record.id;
  std::vector<JumpRecord>& list =
      insertBase >= 0 ? (table ? insertedTables_ : insertedJumps_) : (table ? tables_ : jumps_);
  auto at = TailPartitionPoint(list.begin(), list.end(),
                                 [&](const JumpRecord& r) { return r.site <= site; });
  list.insert(at, record);
}

int Generator::EmitJump(int opcode) {
  int p = insertBase < 0 ? length : insertPos;
  EmitOp16(opcode, -(p + 3));
  return lastJump_;
}

int Generator::JumpSite(int handle) const {
  if (handle < 0 || static_cast<size_t>(handle) >= handleSite_.size()) return -1;
  return handleSite_[handle];
}

void Generator::SetJumpTarget(int handle, int target) {
  int site = JumpSite(handle);
  CHECK(site >= 0);
  Patch16(site, target - (site + 2));
}

// ---------------------------------------------------------------- references

namespace {

// Inserts into a table ascending by site, behind equal sites.
template <class T, class Off>
void InsertSorted(std::vector<T>& table, const T& item, Off off) {
  auto at = TailPartitionPoint(table.begin(), table.end(),
                                 [&](const T& e) { return off(e) <= off(item); });
  table.insert(at, item);
}

}  // namespace

bool Generator::HasEntry(const Object* object) const {
  auto it = references_.find(object);
  return it != references_.end() && it->second.object.IsLive();
}

// An entry whose object died while a new object took its address goes, with
// its sites, before the new object is entered.
void Generator::DropDeadEntry(const Object* object) {
  auto it = references_.find(object);
  if (it == references_.end() || it->second.object.IsLive()) return;
  references_.erase(it);
  auto dead = [&](const PendingSite& p) { return p.key == object; };
  pendingSites_.erase(std::remove_if(pendingSites_.begin(), pendingSites_.end(), dead),
                      pendingSites_.end());
  insertedReferences_.erase(
      std::remove_if(insertedReferences_.begin(), insertedReferences_.end(), dead),
      insertedReferences_.end());
}

void Generator::AddReference(int site, const WeakRef<Object>& object) {
  const Object* key = object.get();
  CHECK(key != nullptr);
  DropDeadEntry(key);
  auto [it, fresh] = references_.try_emplace(key);
  if (fresh) it->second.object = object;
  PendingSite pending{site, key};
  if (insertBase >= 0) {
    insertedReferences_.push_back(pending);
    return;
  }
  AddPendingSite(pending);
}

void Generator::AddPendingSite(const PendingSite& pending) {
  InsertSorted(pendingSites_, pending, [](const PendingSite& p) { return p.site; });
  ++references_[pending.key].sites;
}

void Generator::ForgetPendingSite(const PendingSite& pending) {
  auto it = references_.find(pending.key);
  if (it != references_.end() && it->second.sites > 0) --it->second.sites;
}

void Generator::AddRelocation(int site) {
  if (insertBase >= 0) {
    insertedRelocations_.push_back(site);
    return;
  }
  InsertSorted(relocations_, site, [](int x) { return x; });
}

bool Generator::HasReferences(const WeakRef<Object>& object) const {
  const Object* key = object.get();
  return key && HasEntry(key);
}

std::vector<int> Generator::SitesOf(const WeakRef<Object>& object) const {
  std::vector<int> sites;
  const Object* key = object.get();
  if (!key || !HasEntry(key)) return sites;
  for (const PendingSite& p : pendingSites_)
    if (p.key == key) sites.push_back(p.site);
  return sites;
}

// A placed label moves with later reshaping; an object without a live entry
// has nothing to resolve (a dead one's entry goes). True when it has sites.
bool Generator::BeginResolving(const WeakRef<Object>& object) {
  const Object* key = object.get();
  if (!key) return false;
  if (tracksLabels_ && key->kind == OK_LABEL && key->address >= 0) {
    if (labels_.size() >= 64) PruneLabels();
    labels_.push_back(object);
  }
  if (HasEntry(key)) return true;
  DropDeadEntry(key);
  return false;
}

void Generator::ResolveReferences(const WeakRef<Object>& object) {
  if (!BeginResolving(object)) return;
  const Object* key = object.get();
  ResolvePendingSites(object, references_[key].sites);
  // Sites recorded during an unfinished insertion are few: walk them all.
  size_t kept = 0;
  for (size_t i = 0; i < insertedReferences_.size(); ++i) {
    if (insertedReferences_[i].key == key) ResolveSite(object, insertedReferences_[i].site);
    else insertedReferences_[kept++] = insertedReferences_[i];
  }
  insertedReferences_.resize(kept);
  references_.erase(key);
}

// The same as ResolveReferences for each object in turn, in one walk over
// the tables: the string pool's literals have sites all over the program.
void Generator::ResolveReferencesOfAll(const std::vector<StrongRef<Object>>& objects) {
  std::unordered_map<const Object*, const StrongRef<Object>*> resolving;
  for (const StrongRef<Object>& object : objects)
    if (BeginResolving(object)) resolving.emplace(object.get(), &object);
  if (resolving.empty()) return;
  for (std::vector<PendingSite>* table : {&pendingSites_, &insertedReferences_}) {
    size_t kept = 0;
    for (const PendingSite& p : *table) {
      auto it = resolving.find(p.key);
      if (it != resolving.end()) ResolveSite(*it->second, p.site);
      else (*table)[kept++] = p;
    }
    table->resize(kept);
  }
  for (const auto& entry : resolving) references_.erase(entry.first);
}

// The table holds every pending site of the program in site order, and the
// ones that wait longest (string literals, functions defined later) lie at
// its front; an object's sites are mostly recent. So the walk starts at the
// end, stops once it has met the counted sites, and only the part behind the
// first of them is compacted.
void Generator::ResolvePendingSites(const WeakRef<Object>& object, size_t count) {
  const Object* key = object.get();
  size_t from = pendingSites_.size();
  for (size_t i = pendingSites_.size(); count > 0 && i-- > 0;) {
    if (pendingSites_[i].key != key) continue;
    from = i;
    --count;
  }
  size_t kept = from;
  for (size_t i = from; i < pendingSites_.size(); ++i) {
    if (pendingSites_[i].key == key) ResolveSite(object, pendingSites_[i].site);
    else pendingSites_[kept++] = pendingSites_[i];
  }
  pendingSites_.resize(kept);
}

void Generator::ResolveSite(const WeakRef<Object>& object, int site) {
  uint32_t address = static_cast<uint32_t>(object->address);
  if (IsFarObject(*object)) {
    uint32_t sum = Read32(site) + address;
    for (int i = 0; i < 4; ++i) code[site + i] = static_cast<uint8_t>(sum >> (8 * i));
  } else {
    PatchAdd16(site, static_cast<int>(address & 0xFFFF));
  }
}

// ---------------------------------------------------------------- patching

uint16_t Generator::Read16(int site) const {
  return static_cast<uint16_t>(code[site] | code[site + 1] << 8);
}

uint32_t Generator::Read32(int site) const {
  return Read16(site) | static_cast<uint32_t>(Read16(site + 2)) << 16;
}

void Generator::Patch16(int site, int value) {
  code[site] = static_cast<uint8_t>(value & 0xFF);
  code[site + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

void Generator::PatchAdd16(int site, int value) { Patch16(site, Read16(site) + value); }

void Generator::AdjustFrom(int site, int delta, int threshold) {
  int value = Read16(site);
  if (value >= threshold) Patch16(site, value + delta);
}

// ---------------------------------------------------------------- reshaping
//
// Every reshaping works the same way: the targets of the jumps that may be
// affected are read while the old offsets still hold, the bytes and every
// site table are changed, and each jump's displacement is written anew from
// its mapped site and its mapped target.

namespace {

// A jump's target from its operand: the operand counts from the address
// after it. Offsets past 64 KB (a program too large to link) take the
// representative nearest to the jump.
int TargetOf(int from, uint16_t value, int codeLength) {
  int t = (from + value) & 0xFFFF;
  if (t == 0) return 0;
  if (codeLength <= 0x10000) return t;
  int k = (from - t + 0x8000) / 0x10000;
  return t + (k > 0 ? k : 0) * 0x10000;
}

}  // namespace

int Generator::ScanFloor(int base) const { return base >= functionStart_ ? functionStart_ : 0; }

const std::vector<WeakRef<Object>>& Generator::LiveLabels() {
  PruneLabels();
  return labels_;
}

void Generator::PruneLabels() {
  labels_.erase(std::remove_if(labels_.begin(), labels_.end(),
                               [](const WeakRef<Object>& l) { return l.IsExpired(); }),
                labels_.end());
}

template <class T, class Off, class Removed>
void Generator::ReshapeTable(std::vector<T>& table, const Reshape& r, Off off, Removed removed) {
  auto first = [&](int x) {
    return TailPartitionPoint(table.begin(), table.end(),
                                [&](T& e) { return off(e) < x; }) - table.begin();
  };
  if (r.kind == Reshape::Delete) {
    // The entries ascend, so the range that ends above each one (what
    // Removes and Site look up) only moves forward: one walk serves all.
    size_t kept = first(r.a);
    size_t g = 0;
    for (size_t i = kept; i < table.size(); ++i) {
      int x = off(table[i]);
      while (g < r.ranges.size() && r.ranges[g].first + r.ranges[g].second <= x) ++g;
      if (g < r.ranges.size() && x >= r.ranges[g].first) {
        removed(table[i]);
        continue;
      }
      if (kept != i) table[kept] = std::move(table[i]);
      off(table[kept++]) = x - r.before[g];
    }
    table.resize(kept);
    return;
  }
  size_t from = first(r.a);
  // A move swaps the entries of the moved block [a, b) and of the code
  // behind it [b, c), each run ascending already: a rotation puts them in
  // order (as a stable sort would), and entries past c stay where they are.
  size_t moved = r.kind == Reshape::Move ? first(r.b) : from;
  size_t behind = r.kind == Reshape::Move ? first(r.c) : from;
  for (size_t i = from; i < table.size(); ++i) off(table[i]) = r.Site(off(table[i]));
  if (r.kind == Reshape::Move)
    std::rotate(table.begin() + from, table.begin() + moved, table.begin() + behind);
}

void Generator::ApplyReshape(const Reshape& r) {
  // Offsets as they stand now hold the bytes of an old offset x at phys(x).
  auto phys = [&](int x) {
    return r.kind == Reshape::Insert && x >= r.a ? x + r.b : x;
  };
  const int oldLength = r.kind == Reshape::Insert ? length - r.b : length;
  const int floor = r.kind == Reshape::Delete ? 0 : ScanFloor(r.a);

  // The new displacement of every jump that changes, worked out while the
  // old offsets still hold; written once the bytes have moved.
  struct Patch {
    int site;  // new offset of the operand
    int value;
  };
  std::vector<Patch> patches;
  auto consider = [&](int oldSite, int oldFrom, int newSite, int newFrom, int region) {
    int value = Read16(phys(oldSite));
    int target = TargetOf(oldFrom, static_cast<uint16_t>(value), oldLength);
    int newValue = r.Target(target, region) - newFrom;
    if (((newValue - value) & 0xFFFF) != 0) patches.push_back({newSite, newValue});
  };
  for (size_t i = FirstAtOrAbove(jumps_, floor, [](const JumpRecord& j) { return j.site; });
       i < jumps_.size(); ++i) {
    int site = jumps_[i].site;
    if (r.Removes(site)) continue;
    int newSite = r.Site(site);
    consider(site, site + 2, newSite, newSite + 2, r.Region(site));
  }
  for (size_t i = FirstAtOrAbove(tables_, floor, [](const JumpRecord& j) { return j.site; });
       i < tables_.size(); ++i) {
    int site = tables_[i].site;
    if (r.Removes(site)) continue;
    int newSite = r.Site(site);
    int size = Read16(phys(site));
    for (int e = 0; e + 4 <= size; e += 4)
      consider(site + 4 + e, site + 2 + size, newSite + 4 + e, newSite + 2 + size, r.Region(site));
  }

  // The bytes.
  if (r.kind == Reshape::Move) {
    std::rotate(code.begin() + r.a, code.begin() + r.b, code.begin() + r.c);
  } else if (r.kind == Reshape::Delete) {
    int to = r.ranges.front().first;
    for (size_t i = 0; i < r.ranges.size(); ++i) {
      int from = r.ranges[i].first + r.ranges[i].second;
      int end = i + 1 < r.ranges.size() ? r.ranges[i + 1].first : length;
      std::memmove(&code[to], &code[from], end - from);
      to += end - from;
    }
    length = to;
  }

  // The site tables.
  ReshapeTable(relocations_, r, [](int& x) -> int& { return x; }, [](int) {});
  ReshapeTable(pendingSites_, r, [](PendingSite& p) -> int& { return p.site; },
               [&](const PendingSite& p) { ForgetPendingSite(p); });
  ReshapeTable(lines_, r, [](LineRecord& l) -> int& { return l.entry.address; },
               [](const LineRecord&) {});
  auto forget = [&](const JumpRecord& j) { handleSite_[j.id] = -1; };
  ReshapeTable(jumps_, r, [](JumpRecord& j) -> int& { return j.site; }, forget);
  ReshapeTable(tables_, r, [](JumpRecord& j) -> int& { return j.site; }, forget);
  for (const auto* list : {&jumps_, &tables_})
    for (size_t i = FirstAtOrAbove(*list, r.a, [](const JumpRecord& j) { return j.site; });
         i < list->size(); ++i)
      handleSite_[(*list)[i].id] = (*list)[i].site;

  for (const Patch& p : patches) Patch16(p.site, p.value);
}

void Generator::BeginInsertion(int offset) {
  CHECK(insertBase < 0 && offset >= 0 && offset <= length);
  insertBase = offset;
  insertPos = offset;
}

int Generator::EndInsertion() {
  CHECK(insertBase >= 0);
  const int base = insertBase;
  const int n = insertPos - insertBase;
  const int end = insertPos;
  insertBase = -1;
  if (n > 0) {
    ApplyReshape(Reshape{Reshape::Insert, base, n, 0, {}, {}});
    for (const WeakRef<Object>& label : LiveLabels())
      if (label->address >= base) label->address += n;
  }
  MergeInserted(n);
  return end;
}

// Records made while inserting join the tables. Jumps emitted inside the
// insertion named their targets as the code stood before it.
void Generator::MergeInserted(int n) {
  const int base = insertPos - n;
  for (const JumpRecord& j : insertedJumps_) {
    int t = TargetOf(j.site + 2, Read16(j.site), length);
    if (t != 0 && t >= base) t += n;
    Patch16(j.site, t - (j.site + 2));
    jumps_.insert(TailPartitionPoint(jumps_.begin(), jumps_.end(),
                                       [&](const JumpRecord& r) { return r.site <= j.site; }),
                  j);
  }
  for (const JumpRecord& j : insertedTables_)
    tables_.insert(TailPartitionPoint(tables_.begin(), tables_.end(),
                                        [&](const JumpRecord& r) { return r.site <= j.site; }),
                   j);
  for (int site : insertedRelocations_) InsertSorted(relocations_, site, [](int x) { return x; });
  for (const PendingSite& p : insertedReferences_)
    if (HasEntry(p.key)) AddPendingSite(p);
  insertedJumps_.clear();
  insertedTables_.clear();
  insertedRelocations_.clear();
  insertedReferences_.clear();
  insertPos = -1;
}

int Generator::MoveUp(int start1, int start2) {
  CHECK(start2>=start1);
  if (start1 == start2) return length;
  CHECK(insertBase < 0 && start1 >= 0 && start2 <= length);
  ApplyReshape(Reshape{Reshape::Move, start1, start2, length, {}, {}});
  // Labels inside either block move with it; a label on a border stays, so
  // that a loop's "$continue" placed at start1 reaches the code moved there.
  for (const WeakRef<Object>& label : LiveLabels()) {
    int& a = label->address;
    if (a > start1 && a < start2) a += length - start2;
    else if (a > start2 && a < length) a -= start2 - start1;
  }
  return length - (start2 - start1);
}

void Generator::DeleteRange(int start, int count) { DeleteRanges({{start, count}}); }

void Generator::DeleteRanges(const std::vector<std::pair<int, int>>& ranges) {
  std::vector<std::pair<int, int>> kept;
  for (const auto& [start, count] : ranges) {
    if (count <= 0) continue;
    CHECK(insertBase < 0 && start >= 0 && start + count <= length &&
          (kept.empty() || start >= kept.back().first + kept.back().second));
    kept.emplace_back(start, count);
  }
  if (kept.empty()) return;
  Reshape r = Reshape::Removal(std::move(kept));
  ApplyReshape(r);
  for (const WeakRef<Object>& label : LiveLabels())
    if (!r.Removes(label->address)) label->address = r.Site(label->address);
  for (int site : relocations_) Patch16(site, r.CodeAddress(Read16(site)));
  functionStart_ = 0;
}

void Generator::RemoveSites(int from, int to) {
  auto cut = [&](auto& table, auto off, auto removed) {
    auto lo = TailPartitionPoint(table.begin(), table.end(),
                                   [&](const auto& e) { return off(e) < from; });
    auto hi = TailPartitionPoint(lo, table.end(), [&](const auto& e) { return off(e) <= to; });
    for (auto it = lo; it != hi; ++it) removed(*it);
    table.erase(lo, hi);
  };
  cut(relocations_, [](int x) { return x; }, [](int) {});
  cut(pendingSites_, [](const PendingSite& p) { return p.site; },
      [&](const PendingSite& p) { ForgetPendingSite(p); });
  cut(lines_, [](const LineRecord& l) { return l.entry.address; }, [](const LineRecord&) {});
  auto forget = [&](const JumpRecord& j) { handleSite_[j.id] = -1; };
  cut(jumps_, [](const JumpRecord& j) { return j.site; }, forget);
  cut(tables_, [](const JumpRecord& j) { return j.site; }, forget);
}

void Generator::Truncate(int offset) {
  CHECK(insertBase < 0 && offset >= 0 && offset <= length);
  if (offset == length) return;
  RemoveSites(offset, length - 1);
  length = offset;
  if (functionStart_ >= offset) functionStart_ = 0;
}

void Generator::Relocate(int base) {
  for (int site : relocations_) PatchAdd16(site, base);
  relocations_.clear();
  for (LineRecord& l : lines_) l.entry.address += base;
}

// ---------------------------------------------------------------- debug lines

void Generator::AddDebugLine(const LineEntry& entry, const std::wstring& tag) {
  LineRecord record{entry, tag, lineSeq_++};
  auto at = TailPartitionPoint(lines_.begin(), lines_.end(), [&](const LineRecord& l) {
    return l.entry.address <= entry.address;
  });
  lines_.insert(at, std::move(record));
}

namespace {

// Appends the decimal text of a value right-aligned in `width` characters, as
// printf's "%*d" writes it. A debug-line file holds one to three numbers for
// each of thousands of entries, so this is written out rather than formatted.
void AppendDecimal(std::string& out, int value, int width = 0) {
  char digits[16];
  int n = 0;
  int64_t magnitude = value < 0 ? -int64_t{value} : int64_t{value};
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  if (value < 0) digits[n++] = '-';
  if (width > n) out.append(static_cast<size_t>(width - n), ' ');
  while (n > 0) out += digits[--n];
}

}  // namespace

std::string Generator::DebugLinesText(int bias) const {
  // Files rank by their first appearance in recording order.
  std::map<const wchar_t*, long> firstSeq;
  for (const LineRecord& l : lines_) {
    auto [it, fresh] = firstSeq.emplace(l.entry.file, l.seq);
    if (!fresh && l.seq < it->second) it->second = l.seq;
  }
  std::vector<std::pair<long, const wchar_t*>> files;
  for (const auto& [file, seq] : firstSeq) files.emplace_back(seq, file);
  std::sort(files.begin(), files.end());
  std::map<const wchar_t*, int> fileRank;
  for (const auto& [seq, file] : files) fileRank.emplace(file, static_cast<int>(fileRank.size()));
  // Order: address, file, line, column, then tag and recording order. The
  // order is total, so sorting gives one result however the input lies.
  auto before = [&](const LineRecord* x, const LineRecord* y) {
    const LineEntry& a = x->entry;
    const LineEntry& b = y->entry;
    if (a.address != b.address) return a.address < b.address;
    int fa = fileRank[a.file], fb = fileRank[b.file];
    if (fa != fb) return fa < fb;
    if (a.line != b.line) return a.line < b.line;
    if (a.column != b.column) return a.column < b.column;
    return x->tag != y->tag ? x->tag < y->tag : x->seq < y->seq;
  };
  std::vector<const LineRecord*> order;
  order.reserve(lines_.size());
  for (const LineRecord& l : lines_) order.push_back(&l);
  // The table ascends by address already, so only the entries at one
  // address need sorting among themselves.
  auto byAddress = [](const LineRecord* x, const LineRecord* y) {
    return x->entry.address < y->entry.address;
  };
  if (!std::is_sorted(order.begin(), order.end(), byAddress))
    std::sort(order.begin(), order.end(), before);
  for (size_t i = 0, j = 0; i < order.size(); i = j) {
    for (j = i + 1; j < order.size() && order[j]->entry.address == order[i]->entry.address;) ++j;
    if (j - i > 1) std::sort(order.begin() + i, order.begin() + j, before);
  }
  std::string out, head;
  const wchar_t* current = nullptr;
  bool haveCurrent = false;
  for (const LineRecord* l : order) {
    const LineEntry& e = l->entry;
    head.clear();
    AppendDecimal(head, e.address + bias, 5);
    head += " = ";
    AppendDecimal(head, e.line);
    head += ':';
    AppendDecimal(head, e.column);
    if (!haveCurrent || e.file != current) {
      out += head + " , \"" + pelmora::NarrowAnsi(e.file ? e.file : L"") + "\" \r\n";
      current = e.file;
      haveCurrent = true;
    }
    out += head;
    out += ' ';
    out += pelmora::NarrowAnsi(l->tag);
    out += " \r\n";
  }
  return out;
}

bool Generator::WriteDebugLines(std::FILE* file, int bias) const {
  std::string text = DebugLinesText(bias);
  return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

}  // namespace Keelo
