// Folding agrees with the machine: each expression is compiled once with
// constant operands, which the compiler folds into one constant, and once with
// variables, which the VM computes; a program prints both in the simulator
// and the two must be equal.
#include <sstream>
#include <string>
#include <vector>

#include "compiler/tests/expression_fixture.h"
#include "compiler/tests/program_runner.h"

namespace Keelo {
namespace {

struct TypeCase {
  const char* spelling;
  StrongRef<Type> (*make)();
  std::vector<uint32_t> values;
};

// Values at the edges of each type; shift counts of 16 and more among them.
const std::vector<TypeCase>& Types() {
  static const std::vector<TypeCase> types = {
      {"char", Char, {0xFFFFFF80, 0xFFFFFFFF, 5}},
      {"unsigned char", UChar, {200, 17}},
      {"int", Int, {0xFFFF8000, 0xFFFFFFFF, 7, 0x7FFF}},
      {"unsigned int", UInt, {0xFFFF, 0x8000, 33}},
      {"long", Long, {0x80000000, 0xFFFFFFFF, 16, 100000}},
      {"unsigned long", ULong, {0xFFFFFFFF, 0x80000000, 3}},
  };
  return types;
}

const char* const kBinaryOperators[] = {"+",  "-",  "*",  "/",  "%", "&", "|",  "^",
                                        "<<", ">>", "==", "!=", "<", ">", "<=", ">="};
const char* const kUnaryOperators[] = {"-", "~", "!", "+"};

// A fold of a comparison gives 1 where the machine gives 0xFFFF: the two
// agree as truth values.
bool IsTruthValue(const std::string& op) {
  return op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=" ||
         op == "!";
}

std::string Literal(uint32_t value, const char* type) {
  return std::string("((") + type + ")" + std::to_string(value) + "UL)";
}

// One expression of a program: its text with constants and with variables.
struct Expression {
  std::string what;
  std::string folded;
  std::string computed;
  bool truth;
};

class Differential : public ExpressionFixture {
 protected:
  void FreshGlobals(const StrongRef<Type>& ta, const StrongRef<Type>& tb) {
    parser_ = std::make_unique<Parser>();
    parser_->InitState(false);
    env().OpenScope(L"$globals");
    Global(L"r", MakeLong(true));
    Global(L"a", ta);
    if (tb) Global(L"b", tb);
  }

  // Whether r = expression compiles to one constant store (GADDR r, one
  // constant push, the store).
  bool Folds(const std::string& expression) {
    gen().Truncate(0);
    Compile("r = " + expression, false);
    int op = gen().length > 3 ? gen().code[3] : -1;
    return gen().length <= 3 + 5 + 1 && (op == vm::CONST || op == vm::CONSTL || op == vm::CONSTB);
  }

  // Runs one program that prints every expression's constant and computed
  // value, and compares them.
  void RunAndCompare(const std::string& declarations, const std::vector<std::string>& setup,
                     const std::vector<Expression>& expressions) {
    std::string program = declarations +
                          "long r;\n"
                          "void show(long v) { _Send232H16Val((unsigned int)(v >> 16));"
                          " _Send232H16Val((unsigned int)v); }\n"
                          "int main(void) {\n";
    for (size_t i = 0; i < expressions.size(); ++i) {
      program += setup[i] + " r = " + expressions[i].folded +
                 "; show(r); r = " + expressions[i].computed + "; show(r);\n";
    }
    program += "return 0; }\n";
    std::string output = testing_support::CompileAndRun({program});
    ASSERT_EQ(output.find("BUILD FAILED"), std::string::npos) << output;
    std::vector<uint32_t> words;
    std::istringstream in(output);
    for (std::string token; in >> token;)
      if (token.size() == 4 && token.find_first_not_of("0123456789ABCDEF") == std::string::npos)
        words.push_back(std::stoul(token, nullptr, 16));
    ASSERT_EQ(words.size(), expressions.size() * 4) << output;
    for (size_t i = 0; i < expressions.size(); ++i) {
      uint32_t constant = words[4 * i] << 16 | words[4 * i + 1];
      uint32_t computed = words[4 * i + 2] << 16 | words[4 * i + 3];
      if (expressions[i].truth) {
        EXPECT_EQ(constant != 0, computed != 0) << expressions[i].what;
      } else {
        EXPECT_EQ(constant, computed) << expressions[i].what;
      }
    }
  }
};

TEST_F(Differential, BinaryOperatorsFoldAsTheMachineComputes) {
  size_t compared = 0;
  for (const TypeCase& lt : Types()) {
    for (const TypeCase& rt : Types()) {
      StrongRef<Type> ta = lt.make(), tb = rt.make();
      FreshGlobals(ta, tb);
      std::vector<std::string> setup;
      std::vector<Expression> expressions;
      for (const char* op : kBinaryOperators) {
        for (uint32_t a : lt.values) {
          for (uint32_t b : rt.values) {
            std::string sop = op;
            std::string folded = Literal(a, lt.spelling) + " " + op + " " + Literal(b, rt.spelling);
            std::string what = folded;
            // A quotient the machine stops on (division by zero) or leaves
            // undefined is not folded: there is nothing to compare.
            if (!Folds(folded)) {
              EXPECT_TRUE(sop == "/" || sop == "%") << what;
              continue;
            }
            EXPECT_FALSE(Folds("a " + sop + " b")) << what;
            setup.push_back("a = " + Literal(a, lt.spelling) + "; b = " + Literal(b, rt.spelling) +
                            ";");
            expressions.push_back({what, folded, "a " + sop + " b", IsTruthValue(sop)});
          }
        }
      }
      RunAndCompare(std::string(lt.spelling) + " a;\n" + rt.spelling + " b;\n", setup, expressions);
      compared += expressions.size();
    }
  }
  EXPECT_GT(compared, 3000u);
}

TEST_F(Differential, UnaryOperatorsFoldAsTheMachineComputes) {
  for (const TypeCase& tc : Types()) {
    StrongRef<Type> ta = tc.make();
    FreshGlobals(ta, nullptr);
    std::vector<std::string> setup;
    std::vector<Expression> expressions;
    for (const char* op : kUnaryOperators) {
      for (uint32_t a : tc.values) {
        std::string folded = std::string(op) + Literal(a, tc.spelling);
        EXPECT_TRUE(Folds(folded)) << folded;
        EXPECT_FALSE(Folds(std::string(op) + "a")) << folded;
        setup.push_back("a = " + Literal(a, tc.spelling) + ";");
        expressions.push_back({folded, folded, std::string(op) + "a", IsTruthValue(op)});
      }
    }
    RunAndCompare(std::string(tc.spelling) + " a;\n", setup, expressions);
  }
}

}  // namespace
}  // namespace Keelo
