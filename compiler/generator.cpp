// The code Generator's bytes: writing instructions and operands, addresses
// of objects with their pending sites and relocations, and patching.
// Reshaping lives in generator_reshape.cpp, the debug-line table in
// generator_debug_lines.cpp.
#include "compiler/generator.h"

#include <cstring>
#include <mutex>
#include <type_traits>

#include "compiler/error_manager.h"
#include "compiler/generator_tables.h"
#include "compiler/vmisa/opcodes.h"

namespace Keelo {

using generator_tables::InsertSorted;
using generator_tables::TailPartitionPoint;

namespace {

bool IsJumpOpcode(int op) { return op == vm::JMP || op == vm::JMPT || op == vm::JMPF; }

bool IsFarObject(const Object& object) { return object.type && object.type->isFar; }

}  // namespace

// The buffers of Generators that have gone, for the next ones to take: a
// compilation makes three Generators and drops them at its end, and taking
// the buffers over spares the next compilation faulting in fresh pages for
// its code and debug lines. The library owns the list: it goes with the
// library's static objects (at the process's exit, or when the library is
// unloaded), and a Generator that ends after that frees its own buffers.
struct Generator::SpareBuffers {
  static constexpr size_t kKept = 3;
  // A buffer grown past this (by a huge program) goes back to the system.
  static constexpr size_t kLargestKept = size_t{1} << 20;
  std::vector<Buffers> kept;

  ~SpareBuffers() {
    std::lock_guard<std::mutex> hold(lock);
    closed = true;
    kept.clear();
  }

  // The lock and the mark have nothing to destroy: both stay usable by the
  // Generators that end after the list.
  static std::mutex lock;
  static bool closed;
  static SpareBuffers list;
};

static_assert(std::is_trivially_destructible_v<std::mutex>);
constinit std::mutex Generator::SpareBuffers::lock;
constinit bool Generator::SpareBuffers::closed = false;
constinit Generator::SpareBuffers Generator::SpareBuffers::list;

Generator::Generator(Parser* parser, bool tracksLabels)
    : parser(parser), tracksLabels_(tracksLabels) {
  {
    std::lock_guard<std::mutex> hold(SpareBuffers::lock);
    std::vector<Buffers>& kept = SpareBuffers::list.kept;
    if (!SpareBuffers::closed && !kept.empty()) {
      Buffers& b = kept.back();
      code.swap(b.code);
      lines_.swap(b.lines);
      lineTags_.swap(b.tags);
      kept.pop_back();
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
  std::lock_guard<std::mutex> hold(SpareBuffers::lock);
  std::vector<Buffers>& kept = SpareBuffers::list.kept;
  if (!SpareBuffers::closed && kept.size() < SpareBuffers::kKept)
    kept.push_back(Buffers{std::move(code), std::move(lines_), std::move(lineTags_)});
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
  if (IsFarObject(*object))
    Emit32(value);
  else
    Emit16(static_cast<int>(value));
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
    if (insertedReferences_[i].key == &o)
      ResolveSite(o, insertedReferences_[i].site);
    else
      insertedReferences_[kept++] = insertedReferences_[i];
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
      if (it != resolving.end())
        ResolveSite(**it->second, p.site);
      else
        (*table)[kept++] = p;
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
    if (pendingSites_[i].key == &object)
      ResolveSite(object, pendingSites_[i].site);
    else
      pendingSites_[kept++] = pendingSites_[i];
  }
  pendingSites_.resize(kept);
}

void Generator::ResolveSite(const Object& object, int site) {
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
void EmitSized(Generator& gen, vm::SizedOp kind, int size) {
  vm::SizedOpcode op = vm::BySize(kind, static_cast<unsigned>(size));
  if (op.hasCount)
    gen.EmitOp16(op.op, size);
  else
    gen.EmitByte(op.op);
}

}  // namespace Keelo
