// The code Generator on exact bytes: jumps, pending references, insertions,
// moves, removals and debug lines.
#include "compiler/generator.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "compiler/error_manager.h"
#include "compiler/type.h"
#include "compiler/vmisa/opcodes.h"

namespace Keelo {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds expected code: each item is an instruction's bytes.
Bytes Op(int op) { return {static_cast<uint8_t>(op)}; }
Bytes Op16(int op, int value) {
  return {static_cast<uint8_t>(op), static_cast<uint8_t>(value & 0xFF),
          static_cast<uint8_t>((value >> 8) & 0xFF)};
}
Bytes Op32(int op, uint32_t value) {
  return {static_cast<uint8_t>(op), static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}
Bytes Word(int value) {
  return {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>((value >> 8) & 0xFF)};
}
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes CodeOf(const Generator& g) { return Bytes(g.code.begin(), g.code.begin() + g.length); }

StrongRef<Object> MakeObject(int kind, const wchar_t* name, TypeRef type = MakeInt(true)) {
  StrongRef<Object> o = MakeRef<Object>();
  o->kind = kind;
  o->name = name;
  o->type = type;
  return o;
}

// What Parser::SetAddr does to one Generator.
void Place(Generator& g, const StrongRef<Object>& o, int address) {
  o->address = address;
  g.ResolveReferences(o);
}

// The start of an image: the return frame and the jump (at 6) to `startup`,
// placed later.
void EmitStart(Generator& g, const StrongRef<Object>& startup) {
  g.EmitOp16(vm::CONST, 0xFFFF);
  g.EmitOp16(vm::CONST, 0);
  g.EmitOp16(vm::JMP, -9);
  g.AddReference(7, startup);
}

// A function: ENTER 0, what `body` emits, LEAVE and RET.
template <class Body>
void EmitFunction(Generator& g, Body body) {
  g.EmitOp16(vm::ENTER, 0);
  body();
  g.EmitByte(vm::LEAVE);
  g.EmitByte(vm::RET);
}

// A call of a function by its code address.
void EmitCall(Generator& g, const StrongRef<Object>& fn) {
  g.EmitOpAddress(vm::CADDR, fn, 0);
  g.EmitByte(vm::CALL);
}

class GeneratorTest : public ::testing::Test {
 protected:
  Generator g{nullptr, true};
};

TEST_F(GeneratorTest, JumpsBackwardAtOnceAndForwardWhenTheLabelIsPlaced) {
  auto top = MakeObject(OK_LABEL, L"$top");
  auto end = MakeObject(OK_LABEL, L"$end");
  g.EmitOp16(vm::ENTER, 0);
  Place(g, top, 3);
  g.EmitOp16(vm::CONST, 1);
  g.EmitRelative(vm::JMPF, end);  // at 6: pending, -(6 + 3)
  EXPECT_EQ(CodeOf(g), Join({Op16(vm::ENTER, 0), Op16(vm::CONST, 1), Op16(vm::JMPF, -9)}));
  EXPECT_TRUE(g.HasReferences(end));
  g.EmitRelative(vm::JMP, top);  // at 9: back to 3
  Place(g, end, 12);
  EXPECT_FALSE(g.HasReferences(end));
  EXPECT_EQ(CodeOf(g),
            Join({Op16(vm::ENTER, 0), Op16(vm::CONST, 1), Op16(vm::JMPF, 3), Op16(vm::JMP, -9)}));
}

TEST_F(GeneratorTest, JumpToTheNextInstructionHasDisplacementZero) {
  g.EmitOp16(vm::CONST, 0xFFFF);
  int h = g.EmitJump(vm::JMP);
  g.JumpHere(h);
  EXPECT_EQ(CodeOf(g), Join({Op16(vm::CONST, 0xFFFF), Op16(vm::JMP, 0)}));
}

TEST_F(GeneratorTest, EmitRelativeToAnythingButALabelFailsItsCheck) {
  auto var = MakeObject(OK_VARIABLE, L"v");
  testing::internal::CaptureStderr();
  EXPECT_THROW(g.EmitRelative(vm::JMP, var), int);
  std::string report = testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("**CHECK FAILED** (obj->kind==OK_LABEL)"), std::string::npos) << report;
  EXPECT_NE(report.find("Keelo::Generator::EmitRelative"), std::string::npos) << report;
}

TEST_F(GeneratorTest, ReferencesResolvedAfterTheFactNearAndFar) {
  auto near = MakeObject(OK_VARIABLE, L"n");
  TypeRef farType = MakeChar(true);
  farType->isFar = true;
  auto far = MakeObject(OK_VARIABLE, L"f", farType);
  g.EmitOpAddress(vm::GADDR, near, 6);
  g.EmitOpAddress(vm::FADDR, far, 16);
  g.EmitAddress(near, 1);
  EXPECT_EQ(CodeOf(g), Join({Op16(vm::GADDR, 6), Op32(vm::FADDR, 16), Word(1)}));
  EXPECT_EQ(g.SitesOf(near), (std::vector<int>{1, 8}));
  Place(g, near, 0x0100);
  // 8 bytes below a multiple of 65536: the low word carries into the high one.
  Place(g, far, 0x1FFF8);
  EXPECT_EQ(CodeOf(g), Join({Op16(vm::GADDR, 0x0106), Op32(vm::FADDR, 0x20008), Word(0x0101)}));
  EXPECT_TRUE(near->used);
  EXPECT_TRUE(g.Relocations().empty());
}

TEST_F(GeneratorTest, KnownAddressIsWrittenAtOnceAndAFunctionAddressIsARelocation) {
  auto var = MakeObject(OK_VARIABLE, L"v");
  var->address = 0x20;
  auto fn = MakeObject(OK_FUNCTION, L"f");
  fn->address = 0x40;
  g.EmitOpAddress(vm::GADDR, var, 2);
  g.EmitOpAddress(vm::CADDR, fn, 0);
  EXPECT_EQ(CodeOf(g), Join({Op16(vm::GADDR, 0x22), Op16(vm::CADDR, 0x40)}));
  EXPECT_FALSE(g.HasReferences(var));
  EXPECT_FALSE(g.HasReferences(fn));
  EXPECT_EQ(g.Relocations(), (std::vector<int>{4}));
}

// A switch: the case table goes in at T, behind the switch value and in front
// of the body. Jumps cross T both ways and a goto out of the body is still
// open while the table goes in.
TEST_F(GeneratorTest, InsertionKeepsJumpsCrossingItInBothDirections) {
  auto caseLabel = MakeObject(OK_LABEL, L"$case$1");
  auto defaultLabel = MakeObject(OK_LABEL, L"$default");
  auto breakLabel = MakeObject(OK_LABEL, L"$break");
  auto top = MakeObject(OK_LABEL, L"$top");
  auto out = MakeObject(OK_LABEL, L"$out");
  g.EmitOp16(vm::ENTER, 0);            // 0
  g.EmitRelative(vm::JMP, caseLabel);  // 3: goto into the body, pending
  Place(g, top, 6);
  g.EmitOp16(vm::CONST, 5);             // 6: the switch value
  const int T = g.length;               // 9
  g.EmitRelative(vm::JMP, breakLabel);  // 9
  Place(g, caseLabel, 12);
  g.EmitOp16(vm::CONST, 1);  // 12
  Place(g, defaultLabel, 15);
  g.EmitByte(vm::DROP);          // 15
  g.EmitRelative(vm::JMP, top);  // 16: back across T
  g.EmitRelative(vm::JMP, out);  // 19: goto out, still open
  Place(g, breakLabel, 22);

  g.BeginInsertion(T);
  g.EmitOp16(vm::JMPTBL, 4);
  g.Emit16(1);
  g.Emit16(caseLabel->address - (T - 3));  // final displacement from the table's end
  g.EmitRelative(vm::JMP, defaultLabel);   // names the label's address before the insertion
  EXPECT_EQ(g.EndInsertion(), T + 10);

  // Everything behind T moved by 10; every jump reaches what it did before.
  EXPECT_EQ(caseLabel->address, 22);
  EXPECT_EQ(defaultLabel->address, 25);
  EXPECT_EQ(breakLabel->address, 32);
  EXPECT_EQ(top->address, 6);
  Bytes expected =
      Join({Op16(vm::ENTER, 0), Op16(vm::JMP, 22 - 6), Op16(vm::CONST, 5), Op16(vm::JMPTBL, 4),
            Word(1), Word(22 - 16), Op16(vm::JMP, 25 - 19), Op16(vm::JMP, 32 - 22),
            Op16(vm::CONST, 1), Op(vm::DROP), Op16(vm::JMP, 6 - 29), Op16(vm::JMP, -(29 + 3))});
  EXPECT_EQ(CodeOf(g), expected);
  EXPECT_EQ(g.SitesOf(out), (std::vector<int>{30}));

  // A goto placed later still finds the label where it stands now.
  Place(g, out, 32);
  g.EmitRelative(vm::JMP, caseLabel);  // 32: back to the case
  Bytes tail = Join({Op16(vm::JMP, 0), Op16(vm::JMP, 22 - 35)});
  EXPECT_EQ(Bytes(g.code.begin() + 29, g.code.begin() + g.length), tail);
}

// (c ? 1 : 2) + long: the conversion of the left operand goes in at the end
// of the conditional, where its end jump lands; that jump must run it.
TEST_F(GeneratorTest, JumpLandingOnTheInsertionPointFromInFrontRunsTheInsertedCode) {
  g.EmitOp16(vm::ENTER, 0);            // 0
  g.EmitOp16(vm::CONST, 1);            // 3
  int toFalse = g.EmitJump(vm::JMPF);  // 6
  g.EmitOp16(vm::CONST, 1);            // 9
  int toEnd = g.EmitJump(vm::JMP);     // 12
  g.JumpHere(toFalse);
  g.EmitOp16(vm::CONST, 2);  // 15
  g.JumpHere(toEnd);
  const int P = g.length;     // 18
  g.EmitOp32(vm::CONSTL, 7);  // 18: the right operand
  g.BeginInsertion(P);
  g.EmitByte(vm::LSGNEX);
  EXPECT_EQ(g.EndInsertion(), P + 1);
  EXPECT_EQ(CodeOf(g), Join({Op16(vm::ENTER, 0), Op16(vm::CONST, 1), Op16(vm::JMPF, 15 - 9),
                             Op16(vm::CONST, 1), Op16(vm::JMP, 18 - 15), Op16(vm::CONST, 2),
                             Op(vm::LSGNEX), Op32(vm::CONSTL, 7)}));
}

// A conditional's jump over the false value stays open while the true
// value's conversion goes in before it; completing it by handle is right.
TEST_F(GeneratorTest, OpenJumpBehindAnInsertionIsCompletedAtItsNewSite) {
  g.EmitOp16(vm::ENTER, 0);     // 0
  g.EmitOp16(vm::CONST, 1);     // 3
  const int P = g.length;       // 6
  int h = g.EmitJump(vm::JMP);  // 6
  g.EmitOp32(vm::CONSTL, 2);    // 9
  g.BeginInsertion(P);
  g.EmitByte(vm::LSGNEX);
  g.EndInsertion();
  EXPECT_EQ(g.JumpSite(h), 8);
  EXPECT_EQ(g.Read16(8), static_cast<uint16_t>(-(7 + 3)));
  g.JumpHere(h);
  EXPECT_EQ(CodeOf(g), Join({Op16(vm::ENTER, 0), Op16(vm::CONST, 1), Op(vm::LSGNEX),
                             Op16(vm::JMP, 15 - 10), Op32(vm::CONSTL, 2)}));
}

TEST_F(GeneratorTest, EmptyInsertionAndEmptyMoveChangeNothing) {
  auto v = MakeObject(OK_VARIABLE, L"v");
  g.EmitOp16(vm::ENTER, 0);
  g.EmitOpAddress(vm::GADDR, v, 0);
  g.AddDebugLine({3, L"a.c", 1, 1}, L"");
  Bytes before = CodeOf(g);
  g.BeginInsertion(3);
  EXPECT_EQ(g.EndInsertion(), 3);
  EXPECT_EQ(g.MoveUp(3, 3), g.length);
  EXPECT_EQ(CodeOf(g), before);
  EXPECT_EQ(g.SitesOf(v), (std::vector<int>{4}));
  EXPECT_EQ(g.DebugLinesText(), "    3 = 1:1 , \"a.c\" \r\n    3 = 1:1  \r\n");
}

TEST_F(GeneratorTest, MoveUpWithStartsOutOfOrderFailsItsCheck) {
  g.EmitOp16(vm::CONST, 1);
  testing::internal::CaptureStderr();
  EXPECT_THROW(g.MoveUp(2, 1), int);
  std::string report = testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("(start2>=start1)"), std::string::npos) << report;
}

// for (;cond; inc) body: the condition [P, I) is moved behind the increment.
TEST_F(GeneratorTest, MoveUpCarriesSitesJumpsAndRelocationsWithTheCode) {
  auto top = MakeObject(OK_LABEL, L"$top");
  auto fn = MakeObject(OK_FUNCTION, L"f");
  auto var = MakeObject(OK_VARIABLE, L"v");
  g.EmitOp16(vm::ENTER, 0);  // 0
  Place(g, top, 3);
  int toCondition = g.EmitJump(vm::JMP);  // 3
  const int P = g.length;                 // 6: the condition
  g.EmitOpAddress(vm::GADDR, var, 0);     // 6
  g.EmitByte(vm::LOAD);                   // 9
  int toBreak = g.EmitJump(vm::JMPF);     // 10, open
  g.EmitRelative(vm::JMPT, top);          // 13: back out of the moved block
  const int I = g.length;                 // 16: the increment
  g.EmitOpAddress(vm::CADDR, fn, 0);      // 16
  int inIncrement = g.EmitJump(vm::JMP);  // 19: to the increment's end
  g.EmitByte(vm::DROP);                   // 22
  g.JumpHere(inIncrement);                // 23
  g.AddDebugLine({P, L"a.c", 2, 5}, L"");
  g.AddDebugLine({I, L"a.c", 2, 9}, L"");
  auto atStart = MakeObject(OK_LABEL, L"$continue");
  auto inside = MakeObject(OK_LABEL, L"$inside");
  Place(g, atStart, P);
  Place(g, inside, 19);

  EXPECT_EQ(g.MoveUp(P, I), 13);
  EXPECT_EQ(atStart->address, P);  // now the increment's start
  EXPECT_EQ(inside->address, 9);   // moved with the increment
  EXPECT_EQ(top->address, 3);
  // The increment now starts at P and the condition at C = 13.
  EXPECT_EQ(CodeOf(g), Join({Op16(vm::ENTER, 0), Op16(vm::JMP, -(3 + 3)), Op16(vm::CADDR, 0),
                             Op16(vm::JMP, 13 - 12), Op(vm::DROP), Op16(vm::GADDR, 0), Op(vm::LOAD),
                             Op16(vm::JMPF, -(17 + 3)), Op16(vm::JMPT, 3 - 23)}));
  EXPECT_EQ(g.SitesOf(var), (std::vector<int>{14}));
  EXPECT_EQ(g.SitesOf(fn), (std::vector<int>{7}));
  EXPECT_EQ(g.Relocations(), (std::vector<int>{7}));
  EXPECT_EQ(g.JumpSite(toBreak), 18);
  EXPECT_EQ(g.DebugLinesText(), "    6 = 2:9 , \"a.c\" \r\n    6 = 2:9  \r\n   13 = 2:5  \r\n");

  g.SetJumpTarget(toCondition, 13);
  g.EmitRelative(vm::JMP, top);  // 23: the loop's back jump
  g.JumpHere(toBreak);           // 26
  EXPECT_EQ(g.Read16(4), 13 - 6);
  EXPECT_EQ(g.Read16(18), 26 - 20);
  Place(g, fn, 0x30);
  EXPECT_EQ(g.Read16(7), 0x30);
}

// The link step removes an unused function: calls to later functions, the
// start-up jump, pending references and debug lines follow the code down.
TEST_F(GeneratorTest, DeleteRangeLowersEverythingBehindTheRange) {
  auto startup = MakeObject(OK_FUNCTION, L"__crtStartup");
  auto later = MakeObject(OK_FUNCTION, L"later");
  auto ext = MakeObject(OK_VARIABLE, L"ext");
  EmitStart(g, startup);
  // 9: an unused function.
  EmitFunction(g, [] {});
  g.AddDebugLine({9, L"a.c", 3, 1}, L"< idle");
  // 14: __crtStartup calls `later`, defined afterwards.
  Place(g, startup, 14);
  EmitFunction(g, [&] { EmitCall(g, later); });
  g.AddDebugLine({14, L"a.c", 5, 1}, L"< __crtStartup");
  // 23: later uses an extern that stays pending.
  Place(g, later, 23);
  EmitFunction(g, [&] { g.EmitOpAddress(vm::GADDR, ext, 0); });
  ASSERT_EQ(g.Read16(7), 14 - 9);
  ASSERT_EQ(g.Read16(18), 23);

  g.DeleteRange(9, 5);
  Bytes expected =
      Join({Op16(vm::CONST, 0xFFFF), Op16(vm::CONST, 0), Op16(vm::JMP, 0), Op16(vm::ENTER, 0),
            Op16(vm::CADDR, 18), Op(vm::CALL), Op(vm::LEAVE), Op(vm::RET), Op16(vm::ENTER, 0),
            Op16(vm::GADDR, 0), Op(vm::LEAVE), Op(vm::RET)});
  EXPECT_EQ(CodeOf(g), expected);
  EXPECT_EQ(g.SitesOf(ext), (std::vector<int>{22}));
  EXPECT_EQ(g.Relocations(), (std::vector<int>{13}));
  EXPECT_EQ(g.DebugLinesText(), "    9 = 5:1 , \"a.c\" \r\n    9 = 5:1 < __crtStartup \r\n");

  Place(g, ext, 0x44);
  g.Relocate(100);
  EXPECT_EQ(g.Read16(22), 0x44);
  EXPECT_EQ(g.Read16(13), 118);
  EXPECT_EQ(g.Read16(7), 0);  // a displacement does not move with the code
  EXPECT_EQ(g.DebugLinesText(), "  109 = 5:1 , \"a.c\" \r\n  109 = 5:1 < __crtStartup \r\n");
}

// Removing several functions in one pass gives what removing them one by one
// gives: functions at 9, 14 (removed), 19 ("a"), 28 (removed) and 33 ("b").
TEST(GeneratorRemoval, SeveralRangesAtOnceEqualOneByOne) {
  auto build = [](Generator& g, std::vector<StrongRef<Object>>& fns) {
    fns = {MakeObject(OK_FUNCTION, L"a"), MakeObject(OK_FUNCTION, L"b")};
    EmitStart(g, fns[0]);
    for (int f = 0; f < 5; ++f) {
      g.AddDebugLine({g.length, L"a.c", f, 1}, L"< f");
      if (f == 2) Place(g, fns[0], g.length);
      if (f == 4) Place(g, fns[1], g.length);
      EmitFunction(g, [&] {
        if (f == 2) EmitCall(g, fns[1]);  // a call ahead, resolved later
      });
    }
  };
  Generator once, oneByOne;
  std::vector<StrongRef<Object>> keepA, keepB;
  build(once, keepA);
  build(oneByOne, keepB);
  once.DeleteRanges({{14, 5}, {28, 5}});
  oneByOne.DeleteRange(28, 5);
  oneByOne.DeleteRange(14, 5);
  EXPECT_EQ(CodeOf(once), CodeOf(oneByOne));
  EXPECT_EQ(once.Relocations(), oneByOne.Relocations());
  EXPECT_EQ(once.DebugLinesText(), oneByOne.DebugLinesText());
  EXPECT_EQ(once.length, 28);
  EXPECT_EQ(once.Read16(7), 14 - 9);  // the start-up jump still reaches "a"
  EXPECT_EQ(once.Read16(18), 23);     // the call still reaches "b"
}

TEST_F(GeneratorTest, TruncateDropsSitesButKeepsTheEntryOfAnUnresolvedObject) {
  auto ext = MakeObject(OK_VARIABLE, L"ext");
  g.EmitOp16(vm::CONST, 1);
  g.EmitOpAddress(vm::GADDR, ext, 0);
  g.AddDebugLine({3, L"a.c", 1, 1}, L"");
  g.Truncate(3);
  EXPECT_EQ(g.length, 3);
  EXPECT_TRUE(g.HasReferences(ext));
  EXPECT_TRUE(g.SitesOf(ext).empty());
  EXPECT_EQ(g.LineCount(), 0u);
}

// Pending references stay findable whatever objects die in between.
TEST_F(GeneratorTest, PendingReferencesSurviveTheDeathOfOtherObjects) {
  std::vector<StrongRef<Object>> objects;
  for (int i = 0; i < 64; ++i) {
    objects.push_back(MakeObject(OK_VARIABLE, L"v"));
    g.EmitOpAddress(vm::GADDR, objects.back(), i);
  }
  for (int i = 0; i < 64; i += 2) objects[i] = nullptr;
  // New objects may take the dead ones' addresses; they have no references.
  std::vector<StrongRef<Object>> fresh;
  for (int i = 0; i < 32; ++i) fresh.push_back(MakeObject(OK_VARIABLE, L"w"));
  for (const auto& o : fresh) EXPECT_FALSE(g.HasReferences(o));
  for (int i = 1; i < 64; i += 2) {
    ASSERT_TRUE(g.HasReferences(objects[i])) << i;
    Place(g, objects[i], 0x1000);
    EXPECT_EQ(g.Read16(i * 3 + 1), 0x1000 + i) << i;
    EXPECT_FALSE(g.HasReferences(objects[i]));
  }
}

TEST_F(GeneratorTest, BufferGrowsPastTheReservedRoom) {
  for (int i = 0; i < 30000; ++i) g.EmitOp16(vm::CONST, i);
  EXPECT_EQ(g.length, 90000);
  EXPECT_EQ(g.Read16(89998), 29999);
}

// Entries sort by address, then file in order of first appearance, then line
// and column; a file line precedes every change of file.
TEST_F(GeneratorTest, DebugLinesFollowAStrictOrder) {
  static const wchar_t* a = L"a.c";
  static const wchar_t* b = L"b.h";
  g.AddDebugLine({5, a, 7, 2}, L"");
  g.AddDebugLine({5, b, 1, 1}, L"");
  g.AddDebugLine({5, a, 6, 9}, L"{ main$1");
  g.AddDebugLine({0, a, 4, 1}, L"< main");
  g.AddDebugLine({9, b, 2, 1}, L"> main");
  EXPECT_EQ(g.DebugLinesText(10),
            "   10 = 4:1 , \"a.c\" \r\n"
            "   10 = 4:1 < main \r\n"
            "   15 = 6:9 { main$1 \r\n"
            "   15 = 7:2  \r\n"
            "   15 = 1:1 , \"b.h\" \r\n"
            "   15 = 1:1  \r\n"
            "   19 = 2:1 > main \r\n");
}

// Entries equal in address, file, line and column order by tag, then by
// recording; tags narrow to 8 bits with '?' for what does not fit, and
// numbers of any width keep their place.
TEST_F(GeneratorTest, DebugLinesTieOnTagsAndWriteWideNumbersAndTags) {
  static const wchar_t* a = L"a.c";
  g.AddDebugLine({2, a, 3, 4}, L"} main$2");
  g.AddDebugLine({2, a, 3, 4}, L"{ main$\x263A");
  g.AddDebugLine({2, a, 3, 4}, L"");
  g.AddDebugLine({2, a, 3, 4}, L"} main$2");
  g.AddDebugLine({7, a, 123456, 7654321}, L"> \xE9t\xE9");
  EXPECT_EQ(g.DebugLinesText(),
            "    2 = 3:4 , \"a.c\" \r\n"
            "    2 = 3:4  \r\n"
            "    2 = 3:4 { main$? \r\n"
            "    2 = 3:4 } main$2 \r\n"
            "    2 = 3:4 } main$2 \r\n"
            "    7 = 123456:7654321 > \xE9t\xE9 \r\n");
  EXPECT_EQ(g.DebugLinesText(1234567).substr(0, 32), "1234569 = 3:4 , \"a.c\" \r\n1234569 ");
}

// A Generator takes over the buffers of Generators that have gone (a
// compilation makes three and drops them at its end): each starts as a new
// one, with nothing of the code or the debug lines before it.
TEST(GeneratorBuffers, TakenOverBuffersStartEmpty) {
  {
    Generator old;
    for (int i = 0; i < 30000; ++i) old.EmitOp16(vm::CONST, i);  // grown past the room
    old.AddDebugLine({3, L"old.c", 1, 1}, L"{ old$1");
  }
  for (int i = 0; i < 4; ++i) {
    Generator g;
    EXPECT_EQ(g.length, 0);
    EXPECT_GE(g.code.size(), static_cast<size_t>(Generator::kReservedRoom));
    EXPECT_EQ(g.LineCount(), 0u);
    EXPECT_EQ(g.DebugLinesText(), "");
    g.EmitOp16(vm::CONST, 7 + i);
    g.AddDebugLine({0, L"new.c", 2, 3}, L"< f");
    EXPECT_EQ(CodeOf(g), Op16(vm::CONST, 7 + i));
    EXPECT_EQ(g.DebugLinesText(), "    0 = 2:3 , \"new.c\" \r\n    0 = 2:3 < f \r\n");
  }
}

}  // namespace
}  // namespace Keelo
