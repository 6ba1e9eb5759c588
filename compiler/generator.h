// The buffer into which VM code is written.
//
// A compilation owns three Generators: the code Generator (start-up code and
// every function), the initialisation Generator (global initialisers and, at
// merge time, the string pool) and the image Generator (the linked program).
// Besides the bytes, a Generator keeps
//   - per symbol object, the operand sites still waiting for its address;
//   - the sites of 16-bit operands that hold a function's code address;
//   - the sites of every relative jump and jump table in its code;
//   - the debug-line entries of its code;
//   - (code Generator) the label objects placed in it.
// Code can be inserted at an earlier offset, a block moved behind the rest,
// a range removed and the code cut back; every table follows the bytes.
//
// How callers keep jumps right (read this before emitting jumps):
//   - Emit every relative jump through EmitRelative, EmitOp16 (JMP, JMPT,
//     JMPF) or EmitJump, and a case table through EmitOp16(JMPTBL, size)
//     followed by its entries; emit a function's ENTER through EmitOp16.
//   - A jump operand always holds "target - (opcode offset + 3)". A forward
//     jump whose target is not known yet holds -(opcode offset + 3), that is
//     target 0; completing it adds the target (PatchAdd16 of the target, or
//     SetJumpTarget / JumpHere with the handle EmitJump or LastJump gave).
//   - Insertions, MoveUp and DeleteRange rewrite every jump so that it reaches
//     the same instruction, and keep a jump that still has no target at
//     -(its new opcode offset + 3). So after code in front of an open forward
//     jump moved, complete the jump at its new site with the plain target and
//     do not correct the value yourself; JumpSite(handle) gives the new site.
//   - A target that sits exactly on the border of the reshaped code keeps the
//     meaning it had for the jump: a jump from code in front of an insertion
//     point that lands on it still lands there (and so runs the inserted
//     code); a jump from behind it follows the instruction it aimed at.
//   - While inserting, a jump emitted with EmitRelative/EmitOp16 names its
//     target as the code stood before the insertion (a placed label's
//     address); jump-table entries are written as their final displacements
//     from the table's end.
//   - Label objects placed in the code Generator move with their code: behind
//     an insertion point, inside a moved block (a label on a border of a move
//     stays, so a loop's "$continue" placed where the increment is moved to
//     reaches it), behind a removed range.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compiler/object.h"
#include "compiler/safeptr.h"
#include "compiler/vmisa/opcodes.h"

namespace Keelo {

class Parser;

// One debug-line entry: a code offset and a source position. `file` points
// to an interned file name; entries compare files by this pointer.
struct LineEntry {
  int address = 0;
  const wchar_t* file = nullptr;
  int line = 0;
  int column = 0;
};

// Leaves the elements that a resize adds as they are, unwritten: the code
// buffer's bytes past `length` are never read, and filling the reserved room
// of every Generator with zeros would cost a page fault for each of its pages.
template <class T>
struct UnfilledAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnfilledAllocator<U>;
  };
  UnfilledAllocator() = default;
  template <class U>
  UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using CodeBytes = std::vector<uint8_t, UnfilledAllocator<uint8_t>>;

class Generator {
 public:
  // Room reserved for a whole program image.
  static constexpr int kReservedRoom = 65520;

  // tracksLabels: this is the code Generator; the labels placed in it (learnt
  // from ResolveReferences) move with later insertions.
  explicit Generator(Parser* parser = nullptr, bool tracksLabels = false);
  // Hands the big buffers on to the next Generator made.
  ~Generator();
  Generator(const Generator&) = delete;
  Generator& operator=(const Generator&) = delete;

  // ---- state ----
  int length = 0;  // bytes in use; where the next byte goes
  CodeBytes code;  // may hold stale or unwritten bytes past length
  Parser* parser;
  int insertBase = -1;  // -1 while appending; else where the insertion began
  int insertPos = -1;   // during an insertion, where the next byte goes

  // ---- writing ----
  // The offset for the next byte. Appending within the reserved room, the
  // case of almost every byte, is done inline.
  int ReserveByte() {
    if (insertBase < 0 && static_cast<size_t>(length) < code.size()) return length++;
    return ReserveByteSlow();
  }
  void EmitByte(int byte) { code[ReserveByte()] = static_cast<uint8_t>(byte); }
  void Emit16(int value) {
    if (insertBase < 0 && static_cast<size_t>(length) + 2 <= code.size()) {
      code[length] = static_cast<uint8_t>(value & 0xFF);
      code[length + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
      length += 2;
      return;
    }
    Emit16Slow(value);
  }
  void Emit32(uint32_t value);
  void EmitOp8(int opcode, int value);
  void EmitOp16(int opcode, int value);
  void EmitOp32(int opcode, uint32_t value);
  void AppendBytes(const uint8_t* bytes, int count);

  // ---- addresses of objects ----
  // Each marks the object used; a function's site becomes a relocation. The
  // operand is the address, or 0 after recording the site when the address
  // is not assigned yet.
  // The functions taking an object take a strong pointer too, so that a
  // caller holding one makes no weak pointer (two count changes) for a call
  // that keeps none.
  void EmitAddress(const WeakRef<Object>& object, int displacement);
  void EmitAddress(const StrongRef<Object>& object, int displacement);
  void EmitOpAddress(int opcode, const WeakRef<Object>& object, int displacement);
  void EmitOpAddress(int opcode, const StrongRef<Object>& object, int displacement);
  // For a weak or a strong pointer to the label.
  template <class Ref>
  void EmitRelative(int opcode, const Ref& label);

  // ---- forward jumps by handle ----
  // Emits a jump with no target yet and returns its handle.
  int EmitJump(int opcode);
  // The handle of the jump emitted last (by any of the emitters), or -1.
  int LastJump() const { return lastJump_; }
  // The jump's operand offset as the code stands now; -1 once it was cut.
  int JumpSite(int handle) const;
  // Aims the jump at a target offset as the code stands now.
  void SetJumpTarget(int handle, int target);
  void JumpHere(int handle) { SetJumpTarget(handle, length); }

  // ---- pending references ----
  void AddReference(int site, const WeakRef<Object>& object);
  void AddReference(int site, const StrongRef<Object>& object);
  void AddRelocation(int site);
  bool HasReferences(const WeakRef<Object>& object) const;
  void ResolveReferences(const WeakRef<Object>& object);
  void ResolveReferences(const StrongRef<Object>& object);
  // ResolveReferences of each object, in one walk over the pending sites.
  void ResolveReferencesOfAll(const std::vector<StrongRef<Object>>& objects);

  // ---- patching ----
  void Patch16(int site, int value);
  void PatchAdd16(int site, int value);
  uint16_t Read16(int site) const;
  uint32_t Read32(int site) const;

  // ---- reshaping ----
  void BeginInsertion(int offset);
  int EndInsertion();
  int MoveUp(int start1, int start2);
  void DeleteRange(int start, int count);
  // Several removals at once: {start, count} ranges, ascending and apart, in
  // the offsets as they stand before the first; the same as removing them one
  // by one from the last.
  void DeleteRanges(const std::vector<std::pair<int, int>>& ranges);
  void Truncate(int offset);
  void Relocate(int base);

  // ---- debug lines ----
  void AddDebugLine(const LineEntry& entry, std::wstring_view tag);
  // The same with the tag given in two parts, prefix then name.
  void AddDebugLine(const LineEntry& entry, std::wstring_view prefix, std::wstring_view name);
  // The entries as the debug-line file shows them, each line ending in CR LF,
  // addresses raised by `bias`. Order: address, then file (in the order the
  // files were first recorded), then line, then column; entries
  // equal in all four keep their order by tag, then recording order.
  std::string DebugLinesText(int bias = 0) const;
  // Writes DebugLinesText to an open file; false when it could not.
  bool WriteDebugLines(std::FILE* file, int bias = 0) const;

  // ---- views for the link step and tests ----
  const std::vector<int>& Relocations() const { return relocations_; }
  size_t LineCount() const { return lines_.size(); }
  std::vector<int> SitesOf(const WeakRef<Object>& object) const;

 private:
  struct PendingObject {
    WeakRef<Object> object;
    // How many of pendingSites_ are this object's: never fewer than there
    // are, so that resolving can stop its walk from the end of the table
    // once it has met them all.
    size_t sites = 0;
  };
  struct PendingSite {
    int site;
    const Object* key;
  };
  struct JumpRecord {
    int site;  // offset of the 16-bit displacement (or the table's size)
    int id;    // handle
  };
  // A jump displacement to write once reshaped bytes have moved.
  struct Patch {
    int site;  // new offset of the operand
    int value;
  };
  // A debug-line entry as kept: plain values, so that the table moves and
  // grows by copying bytes. The file is an index into lineFiles_, the tag a
  // range of lineTags_.
  struct LineRecord {
    int address;
    int line;
    int column;
    uint32_t file;
    uint32_t tagStart;
    uint32_t tagLength;
    uint32_t seq;  // recording order
  };
  // The buffers a Generator hands on to the next one made (SpareBuffers).
  struct Buffers {
    CodeBytes code;
    std::vector<LineRecord> lines;
    std::wstring tags;
  };
  struct SpareBuffers;
  // ReserveByte when the buffer must grow or the byte is inserted.
  int ReserveByteSlow();
  // Emit16 when the buffer must grow or the bytes are inserted.
  void Emit16Slow(int value);
  // Grows the buffer to hold at least `bytes` bytes.
  void GrowFor(size_t bytes);
  // The index of a file name in lineFiles_, entered on its first use.
  uint32_t LineFileIndex(const wchar_t* file) {
    if (lastLineFile_ < lineFiles_.size() && lineFiles_[lastLineFile_] == file)
      return lastLineFile_;
    return LineFileIndexSlow(file);
  }
  uint32_t LineFileIndexSlow(const wchar_t* file);
  // Each file's rank in the debug-line order, by index in lineFiles_.
  std::vector<uint32_t> LineFileRanks() const;
  std::wstring_view TagOf(const LineRecord& record) const {
    return std::wstring_view(lineTags_).substr(record.tagStart, record.tagLength);
  }
  // Where an old offset goes, and where a jump's target goes, for one
  // reshaping operation.
  struct Reshape;

  // Whether the object has an entry and it is the object's (not a dead
  // one's at the same address).
  bool HasEntry(const Object* object) const;
  // The entry of a live object, or null; an entry left by a dead object at
  // the same address is dropped with its sites.
  PendingObject* LiveEntry(const Object* object);
  // Removes every pending site of an object.
  void DropSitesOf(const Object* object);
  // Enters a site in pendingSites_ (ascending by site) and counts it.
  void AddPendingSite(const PendingSite& pending);
  // Uncounts a site that a reshaping or a cut removed from pendingSites_.
  void ForgetPendingSite(const PendingSite& pending);
  // Resolves and removes the object's sites in pendingSites_.
  void ResolvePendingSites(const Object& object, size_t count);
  // Adds the object's address into the operand at a site.
  void ResolveSite(const Object& object, int site);
  // The start of resolving an object: notes a placed label; the object's
  // entry when it has pending sites, else null.
  template <class Ref>
  PendingObject* BeginResolving(const Ref& object);
  // The shared bodies of the functions taking a weak or a strong pointer.
  template <class Ref>
  int AddressOfRef(int site, const Ref& object);
  template <class Ref>
  void EmitAddressOfRef(const Ref& object, int displacement);
  template <class Ref>
  void ResolveReferencesOfRef(const Ref& object);
  template <class Ref>
  void AddReferenceOfRef(int site, const Ref& object);
  void RecordJump(int site, bool table);
  void ApplyReshape(const Reshape& r);
  // Moves the offsets of one ascending table as `r` moves the code; a
  // removal calls `removed` for each entry it drops, and `moved` is called
  // for each entry given a new offset.
  template <class T, class Off, class Removed, class Moved>
  static void ReshapeTable(std::vector<T>& table, const Reshape& r, Off off, Removed removed,
                           Moved moved);
  void RemoveSites(int from, int to);
  int ScanFloor(int base) const;
  // Notes the ENTER of a function appended at `offset`.
  void StartFunction(int offset);
  void PruneLabels();
  // Calls f with the address field of each label placed in this Generator
  // whose object still lives (none unless it tracks labels).
  template <class F>
  void ForEachLabelAddress(F f) {
    for (const WeakRef<Object>& label : labels_)
      if (Object* o = label.get()) f(o->address);
  }
  void MergeInserted(int n);

  // Whether records were made while inserting (kept next to insertBase,
  // which every insertion reads too).
  bool insertedRecords_ = false;
  // Pending references: the objects, keyed by address and checked against
  // the weak pointer, so that an object's death never reorders the table; and
  // all their sites in one table ascending by site, so that reshaping the
  // code near its end touches only the tail.
  std::unordered_map<const Object*, PendingObject> references_;
  std::vector<PendingSite> pendingSites_;
  std::vector<int> relocations_;           // ascending
  std::vector<LineRecord> lines_;          // ascending by address
  std::vector<const wchar_t*> lineFiles_;  // the files of lines_, in order of first use
  uint32_t lastLineFile_ = 0;              // the index used last
  uint32_t lineSeq_ = 0;                   // the next entry's recording order
  std::wstring lineTags_;                  // the text of every tag, back to back
  std::vector<JumpRecord> jumps_;          // ascending by site
  std::vector<JumpRecord> tables_;         // ascending by site
  std::vector<int> handleSite_;            // current site of each jump handle
  std::vector<Patch> reshapePatches_;      // ApplyReshape's work list, kept for its room
  std::vector<WeakRef<Object>> labels_;
  bool tracksLabels_;
  int functionStart_ = 0;  // offset of the last ENTER appended
  int lastJump_ = -1;
  // Records made while inserting, in the new offsets; merged by EndInsertion.
  std::vector<JumpRecord> insertedJumps_;
  std::vector<JumpRecord> insertedTables_;
  std::vector<int> insertedRelocations_;
  std::vector<PendingSite> insertedReferences_;
};

// Emits the form of an instruction for a size: a single opcode where the
// size has one of its own, else the counted form with the size.
void EmitSized(Generator& gen, vm::SizedOp kind, int size);

}  // namespace Keelo
