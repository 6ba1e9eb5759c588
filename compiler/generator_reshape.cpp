// Reshaping the code Generator's bytes: insertions, moves, removals and
// cuts, with the jump handles and every site table kept right across them.
#include <algorithm>
#include <cstring>

#include "compiler/error_manager.h"
#include "compiler/generator.h"
#include "compiler/generator_tables.h"

namespace Keelo {

using generator_tables::FirstAtOrAbove;
using generator_tables::InsertSorted;
using generator_tables::TailPartitionPoint;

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
    return std::partition_point(
               ranges.begin(), ranges.end(),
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
    return TailPartitionPoint(table.begin(), table.end(), [&](T& e) { return off(e) < x; }) -
           table.begin();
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
  auto phys = [&](int x) { return r.kind == Reshape::Insert && x >= r.a ? x + r.b : x; };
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
  ReshapeTable(
      relocations_, r, [](int& x) -> int& { return x; }, nothing, nothing);
  ReshapeTable(
      pendingSites_, r, [](PendingSite& p) -> int& { return p.site; },
      [&](const PendingSite& p) { ForgetPendingSite(p); }, nothing);
  ReshapeTable(
      lines_, r, [](LineRecord& l) -> int& { return l.address; }, nothing, nothing);
  // Jump handles follow their jumps.
  auto forget = [&](const JumpRecord& j) { handleSite_[j.id] = -1; };
  auto follow = [&](const JumpRecord& j) { handleSite_[j.id] = j.site; };
  ReshapeTable(
      jumps_, r, [](JumpRecord& j) -> int& { return j.site; }, forget, follow);
  ReshapeTable(
      tables_, r, [](JumpRecord& j) -> int& { return j.site; }, forget, follow);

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
    if (a > start1 && a < start2)
      a += length - start2;
    else if (a > start2 && a < length)
      a -= start2 - start1;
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
  cut(
      relocations_, [](int x) { return x; }, [](int) {});
  cut(
      pendingSites_, [](const PendingSite& p) { return p.site; },
      [&](const PendingSite& p) { ForgetPendingSite(p); });
  cut(
      lines_, [](const LineRecord& l) { return l.address; }, [](const LineRecord&) {});
  auto forget = [&](const JumpRecord& j) { handleSite_[j.id] = -1; };
  cut(
      jumps_, [](const JumpRecord& j) { return j.site; }, forget);
  cut(
      tables_, [](const JumpRecord& j) { return j.site; }, forget);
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

}  // namespace Keelo
