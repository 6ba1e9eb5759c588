#include "simulator/fused_code.h"

#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

#include "compiler/vmisa/opcodes.h"
#include "simulator/data_memory.h"
#include "simulator/virtual_machine.h"

namespace drovin {

namespace {

constexpr uint32_t kSpaceSize = mem::kSize;
static_assert(std::is_trivial_v<FusedOperands>, "operands are zeroed by calloc");
// Fused forms lie wholly below the end addresses, so that none wraps.
constexpr uint32_t kFusedLimit = kStopAddress;
static_assert(kStopAddress < kEndAddress && kEndAddress < kEndOfProgram);

bool IsEndAddress(uint32_t at) {
  return at == kStopAddress || at == kEndAddress || at == kEndOfProgram;
}

// Reads the instructions that follow one another from an address.
class InstructionReader {
 public:
  InstructionReader(const uint8_t* code, uint32_t at) : code_(code), at_(at) {}

  // The next instruction is `op`; on a match its word operand (if any) is
  // kept in `operand` and the reader moves past it.
  bool Next(vm::Opcode op, uint16_t* operand = nullptr) {
    if (at_ >= kFusedLimit || code_[at_] != op) return false;
    const uint32_t length = vm::InstructionLength(code_, static_cast<uint16_t>(at_));
    if (at_ + length > kFusedLimit) return false;
    if (operand) *operand = vm::ReadWord(code_, static_cast<uint16_t>(at_ + 1));
    last_ = op;
    at_ += length;
    return true;
  }

  // The next instruction is one of `ops` (given as a kind per opcode, 0 for
  // none); returns that kind.
  uint16_t NextOf(const uint16_t (&kinds)[vm::kOpcodeCount]) {
    if (at_ >= kFusedLimit || !vm::IsOpcode(code_[at_]) || kinds[code_[at_]] == 0) return 0;
    const uint16_t kind = kinds[code_[at_]];
    return Next(static_cast<vm::Opcode>(code_[at_])) ? kind : 0;
  }

  // The next instructions push a long constant: CONSTL v, or CONST w |
  // LSGNEX; on a match it is kept in `value`.
  bool NextLong(uint32_t* value) {
    InstructionReader s = *this;
    uint16_t low = 0;
    if (s.Next(vm::CONSTL, &low))
      *value = low | uint32_t{vm::ReadWord(code_, static_cast<uint16_t>(at_ + 3))} << 16;
    else if (s.Next(vm::CONST, &low) && s.Next(vm::LSGNEX))
      *value = static_cast<uint32_t>(int32_t{static_cast<int16_t>(low)});
    else
      return false;
    *this = s;
    return true;
  }

  uint16_t At() const { return static_cast<uint16_t>(at_); }
  // The opcode of the last instruction read.
  vm::Opcode Last() const { return last_; }

 private:
  const uint8_t* code_;
  uint32_t at_;
  vm::Opcode last_ = vm::SPCHK;
};

// Kinds by opcode for the families of fused forms.
struct FamilyTable {
  using Kinds = uint16_t[vm::kOpcodeCount];
  Kinds constant = {}, constantStore = {}, local = {}, constantLocal = {}, localConstant = {},
        paramConstant = {}, addressLocalConstant = {}, assignLocalConstant = {};
  Kinds branch = {}, constantBranch = {}, localConstantBranch = {}, paramConstantBranch = {},
        incrementBranch = {}, addLocalBranch = {};
  Kinds constantLong = {}, constantLongStore = {}, constantDivisor = {}, constantDivisorStore = {},
        longStore = {}, constantShift = {}, localLongConstant = {}, localLongDivisor = {},
        localLongShift = {};
  Kinds postLocal = {}, postParam = {};

  FamilyTable() {
#define DROVIN_ENTRY(op)                                                            \
  constant[vm::op] = kConst##op, constantStore[vm::op] = kConstStore##op,           \
  local[vm::op] = kLocal##op, constantLocal[vm::op] = kConstLocal##op,              \
  localConstant[vm::op] = kLocalConst##op, paramConstant[vm::op] = kParamConst##op, \
  addressLocalConstant[vm::op] = kAddressLocalConst##op,                            \
  assignLocalConstant[vm::op] = kAssignLocalConst##op;
    DROVIN_FUSED_BINARY(DROVIN_ENTRY)
#undef DROVIN_ENTRY
#define DROVIN_ENTRY(op)                                                   \
  branch[vm::op] = kBranch##op, constantBranch[vm::op] = kConstBranch##op, \
  localConstantBranch[vm::op] = kLocalConstBranch##op,                     \
  paramConstantBranch[vm::op] = kParamConstBranch##op,                     \
  incrementBranch[vm::op] = kIncrementBranch##op, addLocalBranch[vm::op] = kAddLocalBranch##op;
    DROVIN_FUSED_BRANCH(DROVIN_ENTRY)
#undef DROVIN_ENTRY
#define DROVIN_ENTRY(op)                                                                  \
  constantLong[vm::op] = kConstLong##op, constantLongStore[vm::op] = kConstLongStore##op, \
  longStore[vm::op] = kLongStore##op, localLongConstant[vm::op] = kLocalLongConst##op;
    DROVIN_FUSED_LONG(DROVIN_ENTRY)
#undef DROVIN_ENTRY
#define DROVIN_ENTRY(op)                                                                        \
  constantDivisor[vm::op] = kConstLong##op, constantDivisorStore[vm::op] = kConstLongStore##op, \
  localLongDivisor[vm::op] = kLocalLongConst##op;
    DROVIN_FUSED_LONG_DIVIDE(DROVIN_ENTRY)
#undef DROVIN_ENTRY
#define DROVIN_ENTRY(op) \
  constantShift[vm::op] = kConstShift##op, localLongShift[vm::op] = kLocalLongShift##op;
    DROVIN_FUSED_LONG_SHIFT(DROVIN_ENTRY)
#undef DROVIN_ENTRY
#define DROVIN_ENTRY(op) postLocal[vm::op] = kPostLocal##op, postParam[vm::op] = kPostParam##op;
    DROVIN_FUSED_STEP(DROVIN_ENTRY)
#undef DROVIN_ENTRY
  }
};

const FamilyTable kFamilies;

uint16_t BranchTarget(const InstructionReader& after, uint16_t displacement) {
  return static_cast<uint16_t>(after.At() + static_cast<int16_t>(displacement));
}

}  // namespace

FusedCode::FusedCode(const uint8_t* code)
    : kinds_(new uint16_t[kSpaceSize]),
      operands_(static_cast<FusedOperands*>(std::calloc(kSpaceSize, sizeof(FusedOperands)))) {
  if (!operands_) throw std::bad_alloc();
  // From the top down, so that an SPCHK can take over the fused form after it.
  // No form starts with a byte that is no opcode: the erased flash after the
  // program, all such bytes, is decoded at once.
  for (uint32_t at = kSpaceSize; at-- > 0;) {
    if (IsEndAddress(at))
      kinds_[at] = kEndKind;
    else if (!vm::IsOpcode(code[at]))
      kinds_[at] = kIllegalKind;
    else
      Decode(code, static_cast<uint16_t>(at));
  }
  // A jump takes over the fused form at its target, past further jumps, when
  // that form ends in a transfer of control, goes on past the jump, or goes
  // on into the run loop's checks within a few forms. So every way back to
  // an address already run passes the checks, and the keys are looked at in
  // every loop.
  for (uint32_t at = 0; at < kSpaceSize; ++at) {
    if (kinds_[at] != kJump) continue;
    uint16_t target = operands_[at].target;
    for (int hops = 0; hops < 8 && kinds_[target] == kJump; ++hops)
      target = operands_[target].target;
    const uint16_t next = operands_[target].next;
    if (target != at && kinds_[target] > kEndKind &&
        (EndsInTransfer(kinds_[target]) || next > at || ReachesChecks(next))) {
      kinds_[at] = kinds_[target];
      operands_[at] = operands_[target];
    }
  }
}

void FusedCode::Free::operator()(void* p) const { std::free(p); }

bool FusedCode::ReachesChecks(uint16_t at) const {
  for (int forms = 0; forms < 8; ++forms) {
    const uint16_t kind = kinds_[at];
    if (kind == kJump) return false;  // it may yet take over a form
    if (kind <= kEndKind || EndsInTransfer(kind)) return true;
    at = operands_[at].next;
  }
  return false;
}

void FusedCode::Decode(const uint8_t* code, uint16_t at) {
  uint16_t& kind = kinds_[at];
  FusedOperands& o = operands_[at];
  kind = code[at];
  // A stack check has no effect: it runs as part of a fused form after it.
  if (code[at] == vm::SPCHK && at + 1u < kFusedLimit && kinds_[at + 1] > kEndKind) {
    kind = kinds_[at + 1];
    o = operands_[at + 1];
    return;
  }

  auto fused = [&](uint16_t k, const InstructionReader& end) {
    kind = k;
    o.next = end.At();
  };
  // A long constant, and the long operator that takes it as right operand
  // (a division only one that is not 0), and the store of the result.
  auto PushLong = [&](InstructionReader after) {
    const bool divisor = o.a != 0 || o.b != 0;
    InstructionReader s = after;
    uint16_t k = s.NextOf(kFamilies.constantLong);
    InstructionReader t = s;
    if (k && t.Next(vm::STORL)) return fused(kFamilies.constantLongStore[s.Last()], t);
    if (k) return fused(k, s);
    if (divisor && (k = s.NextOf(kFamilies.constantDivisor))) {
      t = s;
      if (t.Next(vm::STORL)) return fused(kFamilies.constantDivisorStore[s.Last()], t);
      return fused(k, s);
    }
    fused(kPushLong, after);
  };
  // A variable's address and its value (the start of a compound assignment),
  // then a post-increment or post-decrement of it.
  auto AddressValue = [&](InstructionReader after, uint16_t plain, const FamilyTable::Kinds& post) {
    InstructionReader s = after;
    uint16_t step = 0, k = 0;
    if (s.Next(vm::CONST, &step) && (k = s.NextOf(post)) && s.Next(vm::XCHG)) {
      o.c = step;
      return fused(k, s);
    }
    fused(plain, after);
  };
  uint16_t op1 = 0, op2 = 0, op3 = 0;
  uint16_t k = 0;
  // A step of local op1, then its test: LADDR op1 | LOAD | CONST limit | op |
  // JMPF target (a counting loop's end).
  auto StepAndTest = [&](InstructionReader u, const FamilyTable::Kinds& family, uint16_t* limit) {
    uint16_t local = 0, constant = 0, displacement = 0, kind = 0;
    if (!(u.Next(vm::LADDR, &local) && local == op1 && u.Next(vm::LOAD) &&
          u.Next(vm::CONST, &constant) && (kind = u.NextOf(family)) &&
          u.Next(vm::JMPF, &displacement)))
      return false;
    *limit = constant;
    o.target = BranchTarget(u, displacement);
    fused(kind, u);
    return true;
  };

  InstructionReader r(code, at);
  if (r.Next(vm::LADDR, &op1)) {
    o.a = op1;
    InstructionReader s = r;
    if (s.Next(vm::DUP) && s.Next(vm::LOAD)) {
      InstructionReader t = s;
      if (t.Next(vm::CONST, &op2) && t.Next(vm::ADD) && t.Next(vm::STOR)) {
        o.c = op2;
        if (StepAndTest(t, kFamilies.incrementBranch, &o.b)) return;
        return fused(kIncrementLocal, t);
      }
      t = s;
      if (t.Next(vm::LADDR, &op2) && t.Next(vm::LOAD) && t.Next(vm::ADD) && t.Next(vm::STOR)) {
        o.b = op2;
        if (StepAndTest(t, kFamilies.addLocalBranch, &o.c)) return;
        return fused(kAddLocalToLocal, t);
      }
      return AddressValue(s, kLocalAddressValue, kFamilies.postLocal);
    }
    s = r;
    if (s.Next(vm::DUP) && s.Next(vm::LOADL)) return fused(kLocalAddressLongValue, s);
    s = r;
    if (s.Next(vm::LOADL)) {
      // A long local with a long constant (a divisor one that is not 0) or
      // a shift count as right operand.
      InstructionReader t = s;
      uint32_t value = 0;
      if (t.NextLong(&value) && ((k = t.NextOf(kFamilies.localLongConstant)) ||
                                 (value != 0 && (k = t.NextOf(kFamilies.localLongDivisor))))) {
        o.b = static_cast<uint16_t>(value >> 16);
        o.c = static_cast<uint16_t>(value);
        return fused(k, t);
      }
      t = s;
      if (t.Next(vm::CONST, &op2) && (k = t.NextOf(kFamilies.localLongShift))) {
        o.c = op2;
        return fused(k, t);
      }
      return fused(kPushLocalLong, s);
    }
    s = r;
    if (s.Next(vm::LADDR, &op2)) {
      o.b = op2;
      InstructionReader t = s;
      if (t.Next(vm::LOAD)) {
        InstructionReader u = t;
        if (u.Next(vm::CONST, &op3) && (k = u.NextOf(kFamilies.addressLocalConstant))) {
          o.c = op3;
          InstructionReader v = u;
          if (v.Next(vm::STOR)) return fused(kFamilies.assignLocalConstant[u.Last()], v);
          return fused(k, u);
        }
        return fused(kLocalAddressLocal, t);
      }
      if (s.Next(vm::LOADL)) return fused(kLocalAddressLocalLong, s);
    }
    s = r;
    if (s.Next(vm::CONST, &op2) && s.Next(vm::STOR)) {
      o.c = op2;
      return fused(kStoreLocalConstant, s);
    }
    s = r;
    if (!s.Next(vm::LOAD)) return fused(kPushLocalAddress, r);
    r = s;
    if (s.Next(vm::STOR)) return fused(kStoreLocal, s);
    s = r;
    if (s.Next(vm::CONST, &op2) && (k = s.NextOf(kFamilies.localConstantBranch)) &&
        s.Next(vm::JMPF, &op3)) {
      o.c = op2;
      o.target = BranchTarget(s, op3);
      return fused(k, s);
    }
    s = r;
    if (s.Next(vm::CONST, &op2) && (k = s.NextOf(kFamilies.localConstant))) {
      o.c = op2;
      return fused(k, s);
    }
    if ((k = r.NextOf(kFamilies.local))) return fused(k, r);
    return fused(kPushLocal, r);
  }
  r = InstructionReader(code, at);
  if (r.Next(vm::PADDR, &op1)) {
    o.a = op1;
    InstructionReader s = r;
    if (s.Next(vm::LOAD) && s.Next(vm::CONST, &op2) &&
        (k = s.NextOf(kFamilies.paramConstantBranch)) && s.Next(vm::JMPF, &op3)) {
      o.c = op2;
      o.target = BranchTarget(s, op3);
      return fused(k, s);
    }
    s = r;
    if (s.Next(vm::DUP) && s.Next(vm::LOAD))
      return AddressValue(s, kParamAddressValue, kFamilies.postParam);
    s = r;
    if (s.Next(vm::LOAD) && s.Next(vm::CONST, &op2) && (k = s.NextOf(kFamilies.paramConstant))) {
      o.c = op2;
      return fused(k, s);
    }
    s = r;
    if (s.Next(vm::LOAD)) return fused(kPushParam, s);
    s = r;
    if (s.Next(vm::LOADL)) return fused(kPushParamLong, s);
    return fused(kPushParamAddress, r);
  }
  r = InstructionReader(code, at);
  if (r.Next(vm::GADDR, &op1)) {
    o.a = op1;
    InstructionReader s = r;
    if (s.Next(vm::LOAD)) return fused(kPushGlobal, s);
    s = r;
    if (s.Next(vm::DUP) && s.Next(vm::LOAD) && s.Next(vm::CONST, &op2) && s.Next(vm::ADD) &&
        s.Next(vm::STOR)) {
      o.c = op2;
      return fused(kIncrementGlobal, s);
    }
    s = r;
    if (s.Next(vm::LADDR, &op2) && s.Next(vm::LOAD)) {
      o.b = op2;
      InstructionReader t = s;
      if (t.Next(vm::ADD)) {
        InstructionReader u = t;
        if (u.Next(vm::CONSTB) && u.Next(vm::STORB)) {
          o.c = code[t.At() + 1];
          return fused(kStoreByteElement, u);
        }
        u = t;
        if (u.Next(vm::LOADB) && u.Next(vm::SGNEX) && u.Next(vm::JMPF, &op3)) {
          o.target = BranchTarget(u, op3);
          return fused(kByteElementBranch, u);
        }
        return fused(kAddressPlusLocal, t);
      }
      // An element's address, its index the local or the local plus a
      // constant, and its value.
      t = s;
      uint16_t offset = 0;
      if (!(t.Next(vm::CONST, &offset) && t.Next(vm::ADD))) {
        t = s;
        offset = 0;
      }
      if (t.Next(vm::CONST, &op3) && t.Next(vm::SHL) && t.Next(vm::ADD)) {
        o.c = op3;
        o.d = offset;
        InstructionReader u = t;
        if (u.Next(vm::LOAD)) {
          InstructionReader v = u;
          if (v.Next(vm::STOR)) return fused(kGlobalElementStore, v);
          return fused(kGlobalElement, u);
        }
        return fused(kGlobalElementAddress, t);
      }
      return fused(kPushWordLocal, s);
    }
    return fused(kPushWord, r);
  }
  r = InstructionReader(code, at);
  if (r.Next(vm::CADDR, &op1)) {
    o.a = op1;
    InstructionReader s = r;
    if (s.Next(vm::CALL)) {
      InstructionReader entry(code, op1);
      if (entry.Next(vm::ENTER, &op2)) {
        o.b = op2;
        o.target = entry.At();
        return fused(kCallEnter, s);
      }
      return fused(kCallDirect, s);
    }
    return fused(kPushWord, r);
  }
  r = InstructionReader(code, at);
  if (r.Next(vm::CONST, &op1)) {
    o.a = o.c = op1;
    InstructionReader s = r;
    if ((k = s.NextOf(kFamilies.constantBranch)) && s.Next(vm::JMPF, &op2)) {
      o.target = BranchTarget(s, op2);
      return fused(k, s);
    }
    s = r;
    if (s.Next(vm::LSGNEX)) {
      o.b = (op1 & 0x8000) ? 0xFFFF : 0;
      return PushLong(s);
    }
    s = r;
    if (s.Next(vm::SHL) && s.Next(vm::ADD)) {
      InstructionReader t = s;
      if (t.Next(vm::LOAD)) return fused(kScaleAddLoad, t);
      return fused(kScaleAdd, s);
    }
    s = r;
    if ((k = s.NextOf(kFamilies.constantStore)) && s.Next(vm::STOR)) return fused(k, s);
    s = r;
    if ((k = s.NextOf(kFamilies.constantShift))) return fused(k, s);
    s = r;
    if (s.Next(vm::LADDR, &op2) && s.Next(vm::LOAD) && (k = s.NextOf(kFamilies.constantLocal))) {
      o.b = op2;
      return fused(k, s);
    }
    if ((k = r.NextOf(kFamilies.constant))) return fused(k, r);
    return fused(kPushWord, r);
  }
  r = InstructionReader(code, at);
  if (r.Next(vm::CONSTB)) {
    o.c = code[at + 1];
    if (r.Next(vm::STORB)) return fused(kStoreByteConstant, r);
    return;
  }
  r = InstructionReader(code, at);
  if (r.Next(vm::CONSTL, &op1)) {
    o.a = op1;
    o.b = vm::ReadWord(code, static_cast<uint16_t>(at + 3));
    return PushLong(r);
  }
  for (const auto& [lift, size] : {std::pair{vm::LIFTB, 1}, {vm::LIFT, 2}, {vm::LIFTL, 4}}) {
    if (r.Next(lift)) {
      o.b = static_cast<uint16_t>(size);
      if (r.Next(vm::PRE, &op1)) {
        o.c = op1;
        return fused(kLiftPre, r);
      }
      return;
    }
  }
  if (r.Next(vm::PRE, &op1)) {
    o.c = op1;
    return fused(kPre, r);
  }
  if (r.Next(vm::VALUE)) {
    if (r.Next(vm::LEAVE) && r.Next(vm::RET)) return fused(kValueReturn, r);
    return;
  }
  if (r.Next(vm::LEAVE)) {
    if (r.Next(vm::RET)) return fused(kLeaveReturn, r);
    return;
  }
  r = InstructionReader(code, at);
  if ((k = r.NextOf(kFamilies.branch)) && r.Next(vm::JMPF, &op1)) {
    o.target = BranchTarget(r, op1);
    return fused(k, r);
  }
  r = InstructionReader(code, at);
  if ((k = r.NextOf(kFamilies.longStore)) && r.Next(vm::STORL)) return fused(k, r);
  r = InstructionReader(code, at);
  if (r.Next(vm::ADD)) {
    if (r.Next(vm::LOAD)) return fused(kAddLoad, r);
    if (r.Next(vm::STOR)) return fused(kAddStore, r);
    return;
  }
  r = InstructionReader(code, at);
  if (r.Next(vm::JMP, &op1)) {
    o.target = BranchTarget(r, op1);
    return fused(kJump, r);
  }
  if (r.Next(vm::JMPF, &op1)) {
    o.target = BranchTarget(r, op1);
    return fused(kBranchIfFalse, r);
  }
}

}  // namespace drovin
