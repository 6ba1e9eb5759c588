// Folding agrees with the machine: each expression is compiled once with
// constant operands (folded by the compiler) and once with variables (computed
// by the VM in the simulator); both store the same result.
//
// Needs the simulator core linked into the compiler's tests.
#if defined(TOLVANE_TESTS_WITH_DROVIN)

#include <fcntl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "compiler/tests/expression_fixture.h"
#include "simulator/console.h"
#include "simulator/virtual_machine.h"

namespace Keelo {
namespace {

struct TypeCase {
  const char* spelling;
  StrongRef<Type> (*make)();
  std::vector<uint32_t> values;
};

StrongRef<Type> SChar() { return MakeChar(true); }
StrongRef<Type> UChar() { return MakeChar(false); }
StrongRef<Type> SInt() { return MakeInt(true); }
StrongRef<Type> UInt() { return MakeInt(false); }
StrongRef<Type> SLong() { return MakeLong(true); }
StrongRef<Type> ULong() { return MakeLong(false); }

const std::vector<TypeCase>& Types() {
  static const std::vector<TypeCase> types = {
      {"char", SChar, {0xFFFFFF80, 0xFFFFFFFF, 5}},
      {"unsigned char", UChar, {200, 17}},
      {"int", SInt, {0xFFFF8000, 0xFFFFFFFF, 7, 0x7FFF}},
      {"unsigned int", UInt, {0xFFFF, 0x8000, 33}},
      {"long", SLong, {0x80000000, 0xFFFFFFFF, 16, 100000}},
      {"unsigned long", ULong, {0xFFFFFFFF, 0x80000000, 3}},
  };
  return types;
}

const char* const kBinaryOperators[] = {"+",  "-",  "*",  "/", "%",  "&",  "|",  "^",
                                        "<<", ">>", "==", "!=", "<", ">", "<=", ">="};
const char* const kUnaryOperators[] = {"-", "~", "!", "+"};

bool IsComparison(const std::string& op) {
  return op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=" ||
         op == "!";
}

class Differential : public ExpressionFixture {
 protected:
  void SetUp() override {
    ExpressionFixture::SetUp();
    console_ = std::make_unique<drovin::Console>(nullFd_, stdout, stderr);
  }
  void TearDown() override {
    console_.reset();
    ExpressionFixture::TearDown();
  }

  // Runs the code Generator's code after reserving 16 bytes of globals, with
  // a and b preset (a's bytes, then b's, from a's address), and returns the
  // long at address 0 (r).
  uint32_t Run(const std::vector<uint8_t>& globals) {
    std::vector<uint8_t> image = {vm::LIFTN, 16, 0};
    image.insert(image.end(), gen().code.begin(), gen().code.begin() + gen().length);
    uint16_t at = static_cast<uint16_t>(image.size());
    int16_t rel = vm::JumpDisplacement(at, 0xFFFF);
    image.push_back(vm::JMP);
    image.push_back(static_cast<uint8_t>(rel & 0xFF));
    image.push_back(static_cast<uint8_t>((rel >> 8) & 0xFF));
    drovin::VirtualMachine machine(image.data(), static_cast<int>(image.size()), *console_);
    machine.FillBlock(0, 0xAA, 16);
    machine.WriteBlock(4, globals.data(), globals.size());
    // Stepping needs no console polling; the code is straight and short.
    for (int steps = 0; machine.PC != 0xFFFF && steps < 1000; ++steps) machine.Step();
    EXPECT_EQ(machine.PC, 0xFFFF);
    return machine.ReadLong(0);
  }

  // The bytes of a value of the type, as the VM holds them.
  static std::vector<uint8_t> Bytes(uint32_t value, const StrongRef<Type>& type) {
    std::vector<uint8_t> out;
    for (int i = 0; i < type->size; ++i) out.push_back((value >> (8 * i)) & 0xFF);
    return out;
  }

  static std::string Literal(uint32_t value, const char* type) {
    return std::string("((") + type + ")" + std::to_string(value) + "UL)";
  }

  // Compiles r = expression; true when it folded to one constant store
  // (GADDR r, one constant push, the store).
  bool CompileAssignment(const std::string& expression) {
    gen().Truncate(0);
    Compile("r = " + expression, false);
    int op = gen().length > 3 ? gen().code[3] : -1;
    return gen().length <= 3 + 5 + 1 && (op == vm::CONST || op == vm::CONSTL || op == vm::CONSTB);
  }

  void FreshGlobals(const StrongRef<Type>& ta, const StrongRef<Type>& tb) {
    parser_ = std::make_unique<Parser>();
    parser_->InitState(false);
    env().OpenScope(L"$globals");
    Global(L"r", MakeLong(true));  // 0
    Global(L"a", ta);              // 4
    if (tb) Global(L"b", tb);      // right behind a
  }

  int nullFd_ = open("/dev/null", O_RDONLY);
  std::unique_ptr<drovin::Console> console_;
};

TEST_F(Differential, BinaryOperatorsFoldAsTheMachineComputes) {
  int compared = 0;
  for (const TypeCase& lt : Types()) {
    for (const TypeCase& rt : Types()) {
      StrongRef<Type> ta = lt.make(), tb = rt.make();
      FreshGlobals(ta, tb);
      for (const char* op : kBinaryOperators) {
        for (uint32_t a : lt.values) {
          for (uint32_t b : rt.values) {
            uint32_t va = ExtendToType(a, ta), vb = ExtendToType(b, tb);
            std::string sop = op;
            std::string what = std::string("(") + lt.spelling + ")" + std::to_string(va) + " " +
                               op + " (" + rt.spelling + ")" + std::to_string(vb);
            // A quotient the machine leaves undefined or stops on is not
            // folded: there is nothing to compare.
            if (!CompileAssignment(Literal(a, lt.spelling) + " " + op + " " +
                                   Literal(b, rt.spelling))) {
              EXPECT_TRUE(sop == "/" || sop == "%") << what;
              continue;
            }
            uint32_t constant = Run({});
            std::vector<uint8_t> globals = Bytes(va, ta);
            std::vector<uint8_t> bb = Bytes(vb, tb);
            globals.insert(globals.end(), bb.begin(), bb.end());
            EXPECT_FALSE(CompileAssignment("a " + sop + " b")) << what;
            uint32_t computed = Run(globals);
            if (IsComparison(sop))
              EXPECT_EQ(constant != 0, computed != 0) << what;
            else
              EXPECT_EQ(constant, computed) << what;
            ++compared;
          }
        }
      }
    }
  }
  EXPECT_GT(compared, 3000);
}

TEST_F(Differential, UnaryOperatorsFoldAsTheMachineComputes) {
  for (const TypeCase& tc : Types()) {
    StrongRef<Type> ta = tc.make();
    FreshGlobals(ta, nullptr);
    for (const char* op : kUnaryOperators) {
      for (uint32_t a : tc.values) {
        uint32_t va = ExtendToType(a, ta);
        std::string what = std::string(op) + "(" + tc.spelling + ")" + std::to_string(va);
        EXPECT_TRUE(CompileAssignment(std::string(op) + Literal(a, tc.spelling))) << what;
        uint32_t constant = Run({});
        EXPECT_FALSE(CompileAssignment(std::string(op) + "a")) << what;
        uint32_t computed = Run(Bytes(va, ta));
        if (std::string(op) == "!")
          EXPECT_EQ(constant != 0, computed != 0) << what;
        else
          EXPECT_EQ(constant, computed) << what;
      }
    }
  }
}

}  // namespace
}  // namespace Keelo

#endif  // TOLVANE_TESTS_WITH_DROVIN
