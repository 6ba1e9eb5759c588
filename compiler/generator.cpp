#include "compiler/generator.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>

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

// The buffers of Generators that have gone, for the next ones to take: a
// compilation makes three Generators and drops them at its end, and taking
// the buffers over spares the next compilation faulting in fresh pages for
// its code and debug lines.
struct Generator::SpareBuffers {
  static constexpr size_t kKept = 3;
  // A buffer grown past this (by a huge program) goes back to the system.
  static constexpr size_t kLargestKept = size_t{1} << 20;
  std::mutex lock;
  std::vector<Buffers> kept;

  static SpareBuffers& Get() {
    // Never destroyed, so that a Generator that outlives the others at the
    // end of the process still finds it.
    static SpareBuffers* spares = new SpareBuffers;
    return *spares;
  }
};

Generator::Generator(Parser* parser, bool tracksLabels)
    : parser(parser), tracksLabels_(tracksLabels) {
  SpareBuffers& spares = SpareBuffers::Get();
  {
    std::lock_guard<std::mutex> hold(spares.lock);
    if (!spares.kept.empty()) {
      Buffers& b = spares.kept.back();
      code.swap(b.code);
      lines_.swap(b.lines);
      lineTags_.swap(b.tags);
      spares.kept.pop_back();
    }
  }
  lines_.clear();
  lineTags_.clear();
  // Bytes past `length` are never read, so a buffer taken over keeps its
  // old ones rather than being written again.
  code.resize(kReservedRoom);
}

Generator::~Generator() {
  constexpr size_t kLargest = SpareBuffers::kLargestKept;
  if (code.capacity() > kLargest || lines_.capacity() * sizeof(LineRecord) > kLargest ||
      lineTags_.capacity() * sizeof(wchar_t) > kLargest)
    return;
  SpareBuffers& spares = SpareBuffers::Get();
  std::lock_guard<std::mutex> hold(spares.lock);
  if (spares.kept.size() < SpareBuffers::kKept)
    spares.kept.push_back(Buffers{std::move(code), std::move(lines_), std::move(lineTags_)});
}

// ---------------------------------------------------------------- writing

void Generator::GrowFor(size_t bytes) {
  size_t size = code.size();
  while (size < bytes) size = size * 2 + 16;
  if (size != code.size()) code.resize(size);
}

int Generator::ReserveByteSlow() {
  GrowFor(static_cast<size_t>(length) + 1);
  if (insertBase < 0) return length++;
  std::memmove(&code[insertPos + 1], &code[insertPos], length - insertPos);
  ++length;
  return insertPos++;
}

void Generator::Emit16Slow(int value) {
  EmitByte(value & 0xFF);
  EmitByte((value >> 8) & 0xFF);
}

void Generator::Emit32(uint32_t value) {
  Emit16(static_cast<int>(value & 0xFFFF));
  Emit16(static_cast<int>(value >> 16));
}

void Generator::EmitOp8(int opcode, int value) {
  EmitByte(opcode);
  EmitByte(value);
}

void Generator::EmitOp16(int opcode, int value) {
  int p = ReserveByte();
  code[p] = static_cast<uint8_t>(opcode);
  if (opcode == vm::ENTER && insertBase < 0) StartFunction(p);
  Emit16(value);
  if (IsJumpOpcode(opcode)) RecordJump(p + 1, false);
  if (opcode == vm::JMPTBL) RecordJump(p + 1, true);
}

void Generator::EmitOp32(int opcode, uint32_t value) {
  EmitByte(opcode);
  Emit32(value);
}

void Generator::AppendBytes(const uint8_t* bytes, int count) {
  if (count <= 0) return;
  if (insertBase >= 0) {
    for (int i = 0; i < count; ++i) EmitByte(bytes[i]);
    return;
  }
  GrowFor(static_cast<size_t>(length) + count);
  std::memcpy(&code[length], bytes, count);
  length += count;
}

// ---------------------------------------------------------------- addresses

template <class Ref>
int Generator::AddressOfRef(int site, const Ref& object) {
  Object& o = *object.operator->();  // checked once, as the first -> did
  o.used = true;
  if (o.kind == OK_FUNCTION) AddRelocation(site);
  if (o.address < 0) {
    AddReference(site, object);
    return 0;
  }
  return o.address;
}

template <class Ref>
void Generator::EmitAddressOfRef(const Ref& object, int displacement) {
  int site = insertBase < 0 ? length : insertPos;
  uint32_t value = static_cast<uint32_t>(AddressOfRef(site, object) + displacement);
  if (IsFarObject(*object)) Emit32(value);
  else Emit16(static_cast<int>(value));
}

void Generator::EmitAddress(const WeakRef<Object>& object, int displacement) {
  EmitAddressOfRef(object, displacement);
}

void Generator::EmitAddress(const StrongRef<Object>& object, int displacement) {
  EmitAddressOfRef(object, displacement);
}

void Generator::EmitOpAddress(int opcode, const WeakRef<Object>& object, int displacement) {
  EmitByte(opcode);
  EmitAddressOfRef(object, displacement);
}

void Generator::EmitOpAddress(int opcode, const StrongRef<Object>& object, int displacement) {
  EmitByte(opcode);
  EmitAddressOfRef(object, displacement);
}

template <class Ref>
void Generator::EmitRelative(int opcode, const Ref& label) {
  const Ref& obj = label;
  CHECK(obj->kind==OK_LABEL);
  int p = ReserveByte();
  code[p] = static_cast<uint8_t>(opcode);
  int value = AddressOfRef(p + 1, label) - (p + 3);
  Emit16(value);
  RecordJump(p + 1, false);
}

template void Generator::EmitRelative(int opcode, const WeakRef<Object>& label);
template void Generator::EmitRelative(int opcode, const StrongRef<Object>& label);

namespace {

// Inserts into a table ascending by offset, behind equal offsets.
template <class T, class Off>
void InsertSorted(std::vector<T>& table, const T& item, Off off) {
  // Code is mostly appended: the item mostly goes at the end.
  if (table.empty() || off(table.back()) <= off(item)) {
    table.push_back(item);
    return;
  }
  auto at = TailPartitionPoint(table.begin(), table.end(),
                                 [&](const T& e) { return off(e) <= off(item); });
  table.insert(at, item);
}

}  // namespace

// ---------------------------------------------------------------- jump handles

void Generator::RecordJump(int site, bool table) {
  JumpRecord record{site, static_cast<int>(handleSite_.size())};
  handleSite_.push_back(site);
  if (!table) lastJump_ = record.id;
  if (insertBase >= 0) insertedRecords_ = true;
  std::vector<JumpRecord>& list =
      insertBase >= 0 ? (table ? insertedTables_ : insertedJumps_) : (table ? tables_ : jumps_);
  InsertSorted(list, record, [](const JumpRecord& r) { return r.site; });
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

bool Generator::HasEntry(const Object* object) const {
  if (references_.empty()) return false;
  auto it = references_.find(object);
  return it != references_.end() && it->second.object.IsLive();
}

// An entry whose object died while a new object took its address goes, with
// its sites, before the new object is resolved or entered.
Generator::PendingObject* Generator::LiveEntry(const Object* object) {
  // Most objects resolved never waited: often nothing at all does.
  if (references_.empty()) return nullptr;
  auto it = references_.find(object);
  if (it == references_.end()) return nullptr;
  if (it->second.object.IsLive()) return &it->second;
  references_.erase(it);
  DropSitesOf(object);
  return nullptr;
}

void Generator::DropSitesOf(const Object* object) {
  auto dead = [&](const PendingSite& p) { return p.key == object; };
  pendingSites_.erase(std::remove_if(pendingSites_.begin(), pendingSites_.end(), dead),
                      pendingSites_.end());
  insertedReferences_.erase(
      std::remove_if(insertedReferences_.begin(), insertedReferences_.end(), dead),
      insertedReferences_.end());
}

void Generator::AddReference(int site, const WeakRef<Object>& object) {
  AddReferenceOfRef(site, object);
}

// A strong pointer is taken as it is: no weak pointer is made unless the
// object gets a new entry.
void Generator::AddReference(int site, const StrongRef<Object>& object) {
  AddReferenceOfRef(site, object);
}

template <class Ref>
void Generator::AddReferenceOfRef(int site, const Ref& object) {
  const Object* key = object.get();
  CHECK(key != nullptr);
  auto [it, fresh] = references_.try_emplace(key);
  if (!fresh && !it->second.object.IsLive()) {
    DropSitesOf(key);
    it->second = PendingObject{};
    fresh = true;
  }
  if (fresh) it->second.object = object;
  PendingSite pending{site, key};
  if (insertBase >= 0) {
    insertedReferences_.push_back(pending);
    insertedRecords_ = true;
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
    insertedRecords_ = true;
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
// has nothing to resolve (a dead one's entry goes).
template <class Ref>
Generator::PendingObject* Generator::BeginResolving(const Ref& object) {
  const Object* key = object.get();
  if (!key) return nullptr;
  if (tracksLabels_ && key->kind == OK_LABEL && key->address >= 0) {
    if (labels_.size() >= 64) PruneLabels();
    labels_.push_back(object);
  }
  return LiveEntry(key);
}

template <class Ref>
void Generator::ResolveReferencesOfRef(const Ref& object) {
  PendingObject* entry = BeginResolving(object);
  if (!entry) return;
  const Object& o = *object;
  ResolvePendingSites(o, entry->sites);
  // Sites recorded during an unfinished insertion are few: walk them all.
  size_t kept = 0;
  for (size_t i = 0; i < insertedReferences_.size(); ++i) {
    if (insertedReferences_[i].key == &o) PatchAddress(o, insertedReferences_[i].site);
    else insertedReferences_[kept++] = insertedReferences_[i];
  }
  insertedReferences_.resize(kept);
  references_.erase(&o);
}

void Generator::ResolveReferences(const WeakRef<Object>& object) { ResolveReferencesOfRef(object); }

void Generator::ResolveReferences(const StrongRef<Object>& object) {
  ResolveReferencesOfRef(object);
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
      if (it != resolving.end()) PatchAddress(**it->second, p.site);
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
void Generator::ResolvePendingSites(const Object& object, size_t count) {
  size_t from = pendingSites_.size();
  for (size_t i = pendingSites_.size(); count > 0 && i-- > 0;) {
    if (pendingSites_[i].key != &object) continue;
    from = i;
    --count;
  }
  size_t kept = from;
  for (size_t i = from; i < pendingSites_.size(); ++i) {
    if (pendingSites_[i].key == &object) PatchAddress(object, pendingSites_[i].site);
    else pendingSites_[kept++] = pendingSites_[i];
  }
  pendingSites_.resize(kept);
}

void Generator::ResolveSite(const WeakRef<Object>& object, int site) {
  PatchAddress(*object.operator->(), site);
}

void Generator::PatchAddress(const Object& object, int site) {
  uint32_t address = static_cast<uint32_t>(object.address);
  if (IsFarObject(object)) {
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

// The labels of the functions before have gone with their scopes: dropping
// them here keeps the walks over labels_ to the current function's.
void Generator::StartFunction(int offset) {
  functionStart_ = offset;
  if (!labels_.empty()) PruneLabels();
}

int Generator::ScanFloor(int base) const { return base >= functionStart_ ? functionStart_ : 0; }

void Generator::PruneLabels() {
  labels_.erase(std::remove_if(labels_.begin(), labels_.end(),
                               [](const WeakRef<Object>& l) { return l.IsExpired(); }),
                labels_.end());
}

template <class T, class Off, class Removed, class Moved>
void Generator::ReshapeTable(std::vector<T>& table, const Reshape& r, Off off, Removed removed,
                             Moved moved) {
  // Entries in front of the reshaped code stay as they are.
  if (table.empty() || off(table.back()) < r.a) return;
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
      off(table[kept]) = x - r.before[g];
      moved(table[kept++]);
    }
    table.resize(kept);
    return;
  }
  size_t from = first(r.a);
  // A move swaps the entries of the moved block [a, b) and of the code
  // behind it [b, c), each run ascending already: a rotation puts them in
  // order (as a stable sort would), and entries past c stay where they are.
  size_t block = r.kind == Reshape::Move ? first(r.b) : from;
  size_t behind = r.kind == Reshape::Move ? first(r.c) : from;
  for (size_t i = from; i < table.size(); ++i) {
    off(table[i]) = r.Site(off(table[i]));
    moved(table[i]);
  }
  if (r.kind == Reshape::Move)
    std::rotate(table.begin() + from, table.begin() + block, table.begin() + behind);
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
  std::vector<Patch>& patches = reshapePatches_;
  patches.clear();
  auto consider = [&](int oldSite, int oldFrom, int newSite, int newFrom, int region) {
    int value = Read16(phys(oldSite));
    int target = TargetOf(oldFrom, static_cast<uint16_t>(value), oldLength);
    int newValue = r.Target(target, region) - newFrom;
    if (((newValue - value) & 0xFFFF) != 0) patches.push_back({newSite, newValue});
  };
  auto site = [](const JumpRecord& j) { return j.site; };
  size_t i = FirstAtOrAbove(jumps_, floor, site);
  if (r.kind != Reshape::Delete) {
    // A jump in front of an insertion or a move stays where it is, and it
    // changes only when it aims past the start of the reshaped code: most
    // of them are passed over on one read.
    for (size_t front = FirstAtOrAbove(jumps_, r.a, site); i < front; ++i) {
      int at = jumps_[i].site;
      if (TargetOf(at + 2, Read16(at), oldLength) > r.a) consider(at, at + 2, at, at + 2, 0);
    }
  }
  for (; i < jumps_.size(); ++i) {
    int at = jumps_[i].site;
    if (r.Removes(at)) continue;
    int newSite = r.Site(at);
    consider(at, at + 2, newSite, newSite + 2, r.Region(at));
  }
  for (size_t t = FirstAtOrAbove(tables_, floor, site); t < tables_.size(); ++t) {
    int at = tables_[t].site;
    if (r.Removes(at)) continue;
    int newSite = r.Site(at);
    int size = Read16(phys(at));
    for (int e = 0; e + 4 <= size; e += 4)
      consider(at + 4 + e, at + 2 + size, newSite + 4 + e, newSite + 2 + size, r.Region(at));
  }

  // The bytes.
  if (r.kind == Reshape::Move) {
    // The block goes to the room past the code, then everything from the
    // code behind it to the copy's end moves down to where it began.
    const int block = r.b - r.a;
    GrowFor(static_cast<size_t>(r.c) + block);
    std::memcpy(&code[r.c], &code[r.a], block);
    std::memmove(&code[r.a], &code[r.b], r.c - r.a);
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
  auto nothing = [](const auto&) {};
  ReshapeTable(relocations_, r, [](int& x) -> int& { return x; }, nothing, nothing);
  ReshapeTable(pendingSites_, r, [](PendingSite& p) -> int& { return p.site; },
               [&](const PendingSite& p) { ForgetPendingSite(p); }, nothing);
  ReshapeTable(lines_, r, [](LineRecord& l) -> int& { return l.address; }, nothing, nothing);
  // Jump handles follow their jumps.
  auto forget = [&](const JumpRecord& j) { handleSite_[j.id] = -1; };
  auto follow = [&](const JumpRecord& j) { handleSite_[j.id] = j.site; };
  ReshapeTable(jumps_, r, [](JumpRecord& j) -> int& { return j.site; }, forget, follow);
  ReshapeTable(tables_, r, [](JumpRecord& j) -> int& { return j.site; }, forget, follow);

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
    ForEachLabelAddress([&](int& a) {
      if (a >= base) a += n;
    });
  }
  MergeInserted(n);
  return end;
}

// Records made while inserting join the tables. Jumps emitted inside the
// insertion named their targets as the code stood before it.
void Generator::MergeInserted(int n) {
  const int base = insertPos - n;
  insertPos = -1;
  if (!insertedRecords_) return;
  insertedRecords_ = false;
  for (const JumpRecord& j : insertedJumps_) {
    int t = TargetOf(j.site + 2, Read16(j.site), length);
    if (t != 0 && t >= base) t += n;
    Patch16(j.site, t - (j.site + 2));
    InsertSorted(jumps_, j, [](const JumpRecord& r) { return r.site; });
  }
  for (const JumpRecord& j : insertedTables_)
    InsertSorted(tables_, j, [](const JumpRecord& r) { return r.site; });
  for (int site : insertedRelocations_) InsertSorted(relocations_, site, [](int x) { return x; });
  for (const PendingSite& p : insertedReferences_)
    if (HasEntry(p.key)) AddPendingSite(p);
  insertedJumps_.clear();
  insertedTables_.clear();
  insertedRelocations_.clear();
  insertedReferences_.clear();
}

int Generator::MoveUp(int start1, int start2) {
  CHECK(start2>=start1);
  if (start1 == start2) return length;
  CHECK(insertBase < 0 && start1 >= 0 && start2 <= length);
  ApplyReshape(Reshape{Reshape::Move, start1, start2, length, {}, {}});
  // Labels inside either block move with it; a label on a border stays, so
  // that a loop's "$continue" placed at start1 reaches the code moved there.
  ForEachLabelAddress([&](int& a) {
    if (a > start1 && a < start2) a += length - start2;
    else if (a > start2 && a < length) a -= start2 - start1;
  });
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
  ForEachLabelAddress([&](int& a) {
    if (!r.Removes(a)) a = r.Site(a);
  });
  for (int site : relocations_) Patch16(site, r.CodeAddress(Read16(site)));
  functionStart_ = 0;
}

void Generator::RemoveSites(int from, int to) {
  auto cut = [&](auto& table, auto off, auto removed) {
    if (table.empty() || off(table.back()) < from) return;  // nothing that far
    auto lo = TailPartitionPoint(table.begin(), table.end(),
                                   [&](const auto& e) { return off(e) < from; });
    auto hi = TailPartitionPoint(lo, table.end(), [&](const auto& e) { return off(e) <= to; });
    for (auto it = lo; it != hi; ++it) removed(*it);
    table.erase(lo, hi);
  };
  cut(relocations_, [](int x) { return x; }, [](int) {});
  cut(pendingSites_, [](const PendingSite& p) { return p.site; },
      [&](const PendingSite& p) { ForgetPendingSite(p); });
  cut(lines_, [](const LineRecord& l) { return l.address; }, [](const LineRecord&) {});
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
  for (LineRecord& l : lines_) l.address += base;
}

// ---------------------------------------------------------------- debug lines

uint32_t Generator::LineFileIndexSlow(const wchar_t* file) {
  auto it = std::find(lineFiles_.begin(), lineFiles_.end(), file);
  lastLineFile_ = static_cast<uint32_t>(it - lineFiles_.begin());
  if (it == lineFiles_.end()) lineFiles_.push_back(file);
  return lastLineFile_;
}

void Generator::AddDebugLine(const LineEntry& entry, std::wstring_view tag) {
  AddDebugLine(entry, tag, {});
}

void Generator::AddDebugLine(const LineEntry& entry, std::wstring_view prefix,
                             std::wstring_view name) {
  const uint32_t tagLength = static_cast<uint32_t>(prefix.size() + name.size());
  LineRecord record{entry.address,
                    entry.line,
                    entry.column,
                    LineFileIndex(entry.file),
                    tagLength > 0 ? static_cast<uint32_t>(lineTags_.size()) : 0,
                    tagLength,
                    lineSeq_++};
  if (tagLength > 0) {
    lineTags_.append(prefix);
    lineTags_.append(name);
  }
  InsertSorted(lines_, record, [](const LineRecord& l) { return l.address; });
}

namespace {

// The two digits of each number below 100.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The number of decimal digits of a value.
int DecimalDigits(uint32_t value) {
  int n = 1;
  for (; value >= 10000; value /= 10000) n += 4;
  return n + (value >= 10) + (value >= 100) + (value >= 1000);
}

// Writes the decimal text of a value right-aligned in `width` characters, as
// printf's "%*d" writes it, and returns the end. A debug-line file holds
// three numbers for each of thousands of entries, so this is written out
// rather than formatted; the padding goes in blocks of eight spaces, so up
// to 8 bytes past the end returned may be written.
char* PutDecimal(char* out, int value, int width = 0) {
  static constexpr char kSpaces[] = "        ";
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  const int n = DecimalDigits(magnitude) + (value < 0 ? 1 : 0);
  for (int pad = width - n; pad > 0; pad -= 8) {
    std::memcpy(out, kSpaces, 8);
    out += pad < 8 ? pad : 8;
  }
  char* const end = out + n;
  char* p = end;
  while (magnitude >= 100) {
    const char* pair = kDigitPairs + 2 * (magnitude % 100);
    magnitude /= 100;
    *--p = pair[1];
    *--p = pair[0];
  }
  if (magnitude >= 10) {
    *--p = kDigitPairs[2 * magnitude + 1];
    *--p = kDigitPairs[2 * magnitude];
  } else {
    *--p = static_cast<char>('0' + magnitude);
  }
  if (value < 0) *--p = '-';
  return end;
}

// Collects text a few kilobytes at a time before it joins a string, so that
// thousands of short lines each cost a copy rather than a string append.
class BlockWriter {
 public:
  static constexpr size_t kBlock = 8192;

  // The text joins `out` at each Flush, the last one included.
  explicit BlockWriter(std::string& out) : out_(out) {}
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // Where the next `n` bytes (at most kBlock) may be written; Commit takes
  // them up to the end they reached.
  char* Room(size_t n) {
    if (used_ + n > kBlock) Flush();
    return block_ + used_;
  }
  void Commit(const char* end) { used_ = static_cast<size_t>(end - block_); }
  void Put(std::string_view text) {
    if (text.size() > kBlock) {
      Flush();
      out_.append(text);
      return;
    }
    char* at = Room(text.size());
    std::memcpy(at, text.data(), text.size());
    Commit(at + text.size());
  }
  void Flush() {
    out_.append(block_, used_);
    used_ = 0;
  }

 private:
  std::string& out_;
  size_t used_ = 0;
  char block_[kBlock];
};

}  // namespace

std::vector<uint32_t> Generator::LineFileRanks() const {
  // A file ranks by the first recording among the entries still kept.
  constexpr uint32_t kUnused = UINT32_MAX;
  std::vector<uint32_t> firstSeq(lineFiles_.size(), kUnused);
  for (const LineRecord& l : lines_) firstSeq[l.file] = std::min(firstSeq[l.file], l.seq);
  std::vector<uint32_t> files(lineFiles_.size());
  for (uint32_t f = 0; f < files.size(); ++f) files[f] = f;
  std::sort(files.begin(), files.end(),
            [&](uint32_t x, uint32_t y) { return firstSeq[x] < firstSeq[y]; });
  std::vector<uint32_t> rank(lineFiles_.size());
  for (uint32_t r = 0; r < files.size(); ++r) rank[files[r]] = r;
  return rank;
}

std::string Generator::DebugLinesText(int bias) const {
  const std::vector<uint32_t> rank = LineFileRanks();
  // Order: address, file, line, column, then tag and recording order. The
  // order is total, so sorting gives one result however the input lies.
  auto before = [&](const LineRecord* x, const LineRecord* y) {
    if (x->address != y->address) return x->address < y->address;
    if (rank[x->file] != rank[y->file]) return rank[x->file] < rank[y->file];
    if (x->line != y->line) return x->line < y->line;
    if (x->column != y->column) return x->column < y->column;
    std::wstring_view tx = TagOf(*x), ty = TagOf(*y);
    return tx != ty ? tx < ty : x->seq < y->seq;
  };
  std::vector<const LineRecord*> order;
  order.reserve(lines_.size());
  for (const LineRecord& l : lines_) order.push_back(&l);
  // The table ascends by address already, so only the entries at one
  // address need sorting among themselves.
  auto byAddress = [](const LineRecord* x, const LineRecord* y) { return x->address < y->address; };
  if (!std::is_sorted(order.begin(), order.end(), byAddress))
    std::sort(order.begin(), order.end(), before);
  for (size_t i = 0, j = 0; i < order.size(); i = j) {
    for (j = i + 1; j < order.size() && order[j]->address == order[i]->address;) ++j;
    if (j - i > 1) std::sort(order.begin() + i, order.begin() + j, before);
  }

  // Tags narrow character for character, so one conversion of all of them
  // keeps every tag's range.
  const std::string tags = pelmora::NarrowAnsi(lineTags_);
  std::vector<std::string> files(lineFiles_.size());
  for (size_t f = 0; f < files.size(); ++f)
    files[f] = pelmora::NarrowAnsi(lineFiles_[f] ? lineFiles_[f] : L"");
  std::string out;
  out.reserve(order.size() * 24 + tags.size());
  BlockWriter writer(out);
  // Room for an entry line's three numbers, the signs between them and what
  // PutDecimal may write past its end.
  constexpr size_t kHeadRoom = 64;
  uint32_t current = UINT32_MAX;
  for (const LineRecord* l : order) {
    char* start = writer.Room(kHeadRoom);
    char* end = PutDecimal(start, l->address + bias, 5);
    *end++ = ' ';
    *end++ = '=';
    *end++ = ' ';
    end = PutDecimal(end, l->line);
    *end++ = ':';
    end = PutDecimal(end, l->column);
    if (l->file != current) {
      // A file line with the same numbers goes first.
      const std::string head(start, end);
      writer.Commit(end);
      writer.Put(" , \"");
      writer.Put(files[l->file]);
      writer.Put("\" \r\n");
      writer.Put(head);
      end = writer.Room(1);
      current = l->file;
    }
    *end++ = ' ';
    writer.Commit(end);
    if (l->tagLength > 0) writer.Put(std::string_view(tags).substr(l->tagStart, l->tagLength));
    writer.Put(" \r\n");
  }
  writer.Flush();
  return out;
}

bool Generator::WriteDebugLines(std::FILE* file, int bias) const {
  std::string text = DebugLinesText(bias);
  return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

}  // namespace Keelo
