// Every stub of the three tables: its trace line names its library function,
// and it writes exactly its result bytes into the caller's slot, never more
// than the caller reserved, leaving every other byte of data memory as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "simulator/library_stubs_mmc.h"
#include "simulator/tests/stubs_harness.h"

namespace drovin::test {
namespace {

// Calls simulator stubs directly through a StubCall and compares the outcome with tables kept here
// by hand. AllNativeNumbers feeds the native tests, which look up the expected name with NameOf
// and the expected result size with ResultWidthOf, while the builtin tests read their expectations
// from kBuiltins. A name's position in this array is its native number, so `_TTone` stands at 100,
// and an entry inserted or dropped in the middle shifts the expectation for the numbers after it.
// Native calls take arguments and a reserved result slot, whereas builtins replace operands on the
// stack top.
const char* const kNativeNames[kNativeCount] = {
    "_InitCollection",
    "_PutDiag",
    "_PutDiag232",
    "_Trace",
    "_DiagCrlf",
    "_DiagH4",
    "_DiagH8",
    "_DiagH16Val",
    "_DiagD8",
    "_DiagD16",
    "_GetPatgenResult",
    "_GetAGC",
    "_GetMaxPwr",
    "_GetNDur",
    "_GetSilLev",
    "_RecordMsg",
    "_PlayMsg",
    "_CopyMsg",
    "_EraseMsg",
    "_GetAvailableClusters",
    "_InitDirectory",
    "_MsgExists",
    "_Crlf232",
    "_Idle232",
    "_Init232",
    "_Put232",
    "_Wait232",
    "_SendString232",
    "_Get232H16",
    "_Send232H4",
    "_Send232H8",
    "_Send232H16Val",
    "_Send232D8",
    "_Send232D16",
    "_PutTmplt",
    "_PutKnownTmplt",
    "_GetTmplt",
    "_GetUnknownTmplt",
    "_AvgTmplts",
    "_GetTmpltAddrSdv",
    "_IsValidTmplt",
    "_InvalidateTmplt",
    "_PutTmpltListBase",
    "_GetTmpltListBase",
    "_MakeTmpltSd",
    "_MakeTmpltSdWithMsg",
    "_TrainSd",
    "_RecogSd",
    "_RecogSdWithMsg",
    "_RecogSdF",
    "_RecogSdCl",
    "_MakeTmpltSv",
    "_MakeTmpltSvWithMsg",
    "_TrainSv",
    "_RecogSv",
    "_RecogSvWithMsg",
    "_RecogSvF",
    "_SxTalk",
    "_PlaySnd",
    "_SxBargeStart",
    "_SxBargeStop",
    "_SxGetSyncItem",
    "_AfeOn",
    "_AfeOff",
    "_DacOn",
    "_DacOff",
    "_PwmOn",
    "_PwmOff",
    "_DiagOn",
    "_DiagOff",
    "_DebugOn",
    "_DebugOff",
    "_TraceOn",
    "_TraceOff",
    "_DelayMilliSecs",
    "_DelaySecs",
    "_Wait10MilliSecs",
    "_WaitSecs",
    "_GetBaudRate",
    "_SetBaudRate",
    "_SetMicDistance",
    "_GetRPBitRate",
    "_SetRPBitRate",
    "_SysBeep",
    "_SysBeep2",
    "_Karaoke",
    "_SetupIOWakeup",
    "_SetupAudioWakeup",
    "_GoIdle",
    "_SwitchToOsc1",
    "_SwitchToOsc2",
    "_DacRampDown",
    "_DacRampUp",
    "_K2SR",
    "_K2SRSD",
    "_MakeTmpltK2SRSD",
    "_TrainK2SRSD",
    "_GetHmmMaxPwr",
    "_GetHmmDuration",
    "_GetHmmSilLev",
    "_TTone",
    "_MakeTmpltWs",
    "_MakeTmpltWsWithMsg",
    "_RecogSdWs",
    "_RecogSvWs",
    "_ShutdownWs",
    "_ShutdownCl",
    "_SerFlashDisable",
    "_SerFlashEnable",
    "_SerFlashEraseAll",
    "_SerFlashGetInfo",
    "_SerFlashGetPages",
    "_SerFlashGetSize",
    "_SerFlashInitialize",
    "_SerFlashReadByte",
    "_SerFlashReadNextByte",
    "_SerFlashReady",
    "_SerFlashRefreshPage",
    "_SerFlashReset",
    "_SerFlashWriteByte",
    "_SerFlashWriteNextByte",
    "_SerFlashEraseBlock",
    "_SerFlashErasePage",
    "_SoundSource",
    "_SoundSourceReady",
    "_SoundSourceResults",
    "_SoundSourceResume",
    "_SoundSourceStart",
    "_SoundSourceStop",
    "_PitchStart",
    "_PitchStop",
    "_PitchGetState",
    "_PitchGetNumRecords",
    "_PitchGetRecord",
    "_PitchCreateSegmentList",
    "_PeakStart",
    "_PeakStop",
    "_BeatStop",
    "_BeatStart",
    "_SerialSend",
    "_SerialRecv",
};

// Position plus 0x8000 is the native number: strlen is entry 29 and is called as 0x801D. The order
// therefore matters as much as the spelling.
const char* const kHighNativeNames[kHighNativeCount] = {
    "_GetInputWeak",
    "_GetInputStrong",
    "_GetInput",
    "_SetOutput",
    "_SpiConfig",
    "_SpiSelect",
    "_SpiXfer",
    "_SpiSend",
    "_CardDetect",
    "_MmcInitialize",
    "_MmcStatus",
    "_MmcRead",
    "_MmcWrite",
    "_MmcIoctl",
    "memset",
    "memchr",
    "memcmp",
    "memcpy",
    "memmove",
    "strcat",
    "strncat",
    "strcpy",
    "strncpy",
    "strcmp",
    "strncmp",
    "strchr",
    "strrchr",
    "strspn",
    "strcspn",
    "strlen",
    "strpbrk",
    "strstr",
    "atoi",
    "atol",
    "strtol",
    "strtoul",
    "_SeepDisable",
    "_SeepEnable",
    "_SeepEraseAll",
    "_SeepGetInfo",
    "_SeepGetSize",
    "_SeepGetPages",
    "_SeepInitialize",
    "_SeepReadByte",
    "_SeepReadNextByte",
    "_SeepReady",
    "_SeepRefreshPage",
    "_SeepReset",
    "_SeepWriteByte",
    "_SeepWriteNextByte",
    "_I2CStart",
    "_I2CStop",
    "_I2CWrite",
    "_I2CRead",
    "_SetupCallout",
    "_SetCalloutGPIOEvent",
    "_SetCalloutBlinkPeriod",
    "_SetDataFlashPartitions",
    "_GetDataFlashUserPages",
    "_GetDataFlashTemplates",
    "_GetDataFlashTmpltListBase",
};

// The result widths of the native functions; every other number has none.
struct WidthRange {
  // Both ends belong to the range, and width counts bytes.
  int first, last, width;
};
// Grouped by width, not sorted by number. The ranges must not overlap, because the lookup takes
// the first match. A number left out is expected to write nothing, so a new stub with a result
// needs an entry here.
const WidthRange kResultWidths[] = {
    // byte
    {10, 11, 1},
    {13, 13, 1},
    {15, 19, 1},
    {21, 21, 1},
    {26, 28, 1},
    {40, 40, 1},
    {44, 58, 1},
    {61, 61, 1},
    {78, 78, 1},
    {81, 81, 1},
    {85, 86, 1},
    {88, 88, 1},
    {90, 90, 1},
    {93, 96, 1},
    {101, 104, 1},
    {110, 110, 1},
    {113, 116, 1},
    {124, 124, 1},
    {129, 129, 1},
    {131, 132, 1},
    {134, 134, 1},
    {0x8004, 0x8004, 1},
    {0x8006, 0x8006, 1},
    {0x8008, 0x800A, 1},
    {0x8027, 0x8027, 1},
    {0x802A, 0x802D, 1},
    {0x8034, 0x8035, 1},
    {0x803A, 0x803B, 1},
    // word
    {12, 12, 2},
    {14, 14, 2},
    {97, 99, 2},
    {111, 111, 2},
    {125, 125, 2},
    {140, 140, 2},
    {0x8000, 0x8002, 2},
    {0x800B, 0x8020, 2},
    {0x8029, 0x8029, 2},
    // long
    {39, 39, 4},
    {43, 43, 4},
    {112, 112, 4},
    {117, 117, 4},
    {0x8021, 0x8023, 4},
    {0x8028, 0x8028, 4},
    {0x802E, 0x802E, 4},
    {0x803C, 0x803C, 4},
};

// Scans the ranges in order. For 0x801D the match is 0x800B to 0x8020, which gives 2.
int ResultWidthOf(int number) {
  for (const WidthRange& range : kResultWidths) {
    if (number >= range.first && number <= range.last) return range.width;
  }
  // In no range means no result, so the expected set of written bytes is empty for every slot
  // size.
  return 0;
}

// Lists the low numbers from 0, then the high ones from 0x8000, skipping the gap between the two
// tables, where NameOf has no entry to return.
std::vector<int> AllNativeNumbers() {
  std::vector<int> numbers;
  for (int n = 0; n < kNativeCount; ++n) numbers.push_back(n);
  for (int n = 0; n < kHighNativeCount; ++n) numbers.push_back(0x8000 + n);
  return numbers;
}

// Masking off bit 15 turns a high number into its array position. There is no bounds check, so the
// number has to come from one of the two tables' ranges.
std::string NameOf(int number) {
  return number < 0x8000 ? kNativeNames[number] : kHighNativeNames[number & 0x7FFF];
}

// The environment variable belongs to the process and outlives a single test, so it is set and
// removed around each one.
class NativeTable : public ::testing::Test {
 protected:
  // No memory card: _MmcInitialize finds no image.
  void SetUp() override {
    // Comes before the new path is set, so that an image left open by earlier code does not remain
    // in use.
    CloseMmcImage();
    setenv("DROVIN_MMC_IMAGE", "/nonexistent/drovin-stub-test.ima", 1);
  }
  // Removes the variable instead of restoring a previous value, so later tests in the same process
  // see it unset.
  void TearDown() override {
    CloseMmcImage();
    unsetenv("DROVIN_MMC_IMAGE");
  }
};

// Zero arguments: every pointer is the null pointer, every count 0. A key and
// a typed line wait for the stubs that read them.
const Args kZeroArguments = Args().Long(0).Long(0).Long(0).Long(0);

TEST_F(NativeTable, EveryStubTracesItsName) {
  for (int number : AllNativeNumbers()) {
    SCOPED_TRACE(number);
    StubCall call("7\n");
    const std::string out = call.Run(static_cast<uint16_t>(number), 4, kZeroArguments);
    const std::string prefix = "drovin::" + NameOf(number);
    // Guarantees that a character follows the prefix before it is indexed below. Being an ASSERT,
    // a failure ends the whole test and the remaining numbers are not tried.
    ASSERT_GE(out.size(), prefix.size() + 1) << out;
    EXPECT_EQ(out.substr(0, prefix.size()), prefix) << out;
    // The name must end here. Without this check a trace of `_SysBeep2` would pass for `_SysBeep`.
    EXPECT_TRUE(out[prefix.size()] == '\n' || out[prefix.size()] == '(') << out;
    EXPECT_EQ(call.io.Err(), "");
  }
}

// For a slot of r bytes a stub of width w writes min(r, w) bytes just below the
// word r and nothing else; run over two guard bytes so that a written value
// that happens to equal the guard still shows.
TEST_F(NativeTable, EveryStubWritesExactlyItsResultBytes) {
  for (int number : AllNativeNumbers()) {
    const int width = ResultWidthOf(number);
    for (uint16_t reserved : {0, 1, 2, 4, 6}) {
      SCOPED_TRACE(NameOf(number) + " reserved " + std::to_string(reserved));
      // Collects the changed addresses of both guard runs. A stub that writes 0xA5 leaves no trace
      // in the first run but shows up in the second.
      std::set<int> written;
      for (uint8_t guard : {0xA5, 0x5A}) {
        StubCall call("7\n", guard);
        call.Run(static_cast<uint16_t>(number), reserved, kZeroArguments);
        for (int a : call.Changed()) written.insert(a);
      }
      // The result is aligned to the upper end of the slot. With 6 bytes reserved and a width of
      // 4, the expected addresses are kSlot+2 to kSlot+5; with 1 reserved and a width of 2, just
      // kSlot; with 0 reserved, none.
      const int size = std::min<int>(reserved, width);
      const int wordR = StubCall::kSlot + reserved;
      std::set<int> expected;
      for (int a = wordR - size; a < wordR; ++a) expected.insert(a);
      EXPECT_EQ(written, expected);
    }
  }
}

// Takes one stub without a result, one word and one long. The slot starts out filled with a
// nonzero guard, so zeros in it must have been written by the stub.
TEST_F(NativeTable, DefaultStubsReturnZeroOfTheirWidth) {
  StubCall call;
  EXPECT_EQ(call.Run(100, 0), "drovin::_TTone\n");
  StubCall word;
  EXPECT_EQ(word.Run(12, 2), "drovin::_GetMaxPwr\n");
  EXPECT_EQ(word.Slot(2), (std::vector<uint8_t>{0, 0}));
  StubCall longResult;
  longResult.Run(0x803C, 4);
  EXPECT_EQ(longResult.Slot(4), (std::vector<uint8_t>{0, 0, 0, 0}));
}

// A narrower slot than the result gets the value's low bytes.
TEST_F(NativeTable, NarrowSlotGetsTheLowBytes) {
  // The text is 0x0123 = 291 characters long, so the byte slot keeps 0x23. The byte below the slot
  // must still hold the guard, which shows that the high byte was not spilled there.
  StubCall call;
  std::string text(0x0123, 'x');
  call.PutText(0x4000, text);
  call.Run(0x801D, 1, Args().Word(0x4000));  // strlen into a byte
  EXPECT_EQ(call.Slot(1), (std::vector<uint8_t>{0x23}));
  EXPECT_EQ(call.vm.ReadByte(StubCall::kSlot - 1), 0xA5);

  // Base 0 lets the 0x prefix select hexadecimal. The low word of 0x12345678 is 0x5678, stored low
  // byte first as 78 56.
  StubCall strtol;
  strtol.PutText(0x4000, "0x12345678");
  strtol.Run(0x8022, 2, Args().Word(0x4000).Word(0).Word(0));
  EXPECT_EQ(strtol.Slot(2), (std::vector<uint8_t>{0x78, 0x56}));
}

// Builtins work on the stack top: bytes popped, bytes pushed.
struct BuiltinCase {
  // Must equal the row's position in kBuiltins, because one test uses this field to call the
  // builtin and another indexes the array by number.
  int number;
  const char* name;
  int popped, pushed;
};
const BuiltinCase kBuiltins[] = {
    {0, "div", 4, 4},
    {1, "ldiv", 8, 8},
    {2, "abs", 2, 2},
    {3, "labs", 4, 4},
    {4, "rand", 0, 2},
    {5, "srand", 2, 0},
    {6, "_WritePin", 4, 0},
    {7, "_ReadPin", 2, 2},
    {8, "_HighPin", 2, 0},
    {9, "_LowPin", 2, 0},
    {10, "_TogglePin", 2, 0},
    {11, "_GetGlobalTimer", 0, 4},
    {12, "_SetGlobalTimer", 4, 4},
    {13, "_SetGlobalTimerWakeup", 1, 4},
};

TEST(BuiltinTable, EveryBuiltinTracesAndMovesTheStackTop) {
  // A builtin added to the table without a row here stops the build.
  static_assert(std::size(kBuiltins) == kBuiltinCount);
  for (const BuiltinCase& builtin : kBuiltins) {
    SCOPED_TRACE(builtin.name);
    StubCall call;
    constexpr uint16_t kTop = 0x0300;
    call.vm.SP = kTop;
    // The stack grows upwards, so the operands lie from kTop on. Nonzero bytes keep the divisors
    // of div and ldiv from being zero.
    for (int i = 0; i < builtin.popped; ++i) call.vm.PushByte(3);  // operands of 0x0303...
    // Taken again after the pushes, so that Changed reports the builtin's own writes and not the
    // operands.
    call.before = call.Memory();
    BuiltinFunctionTable[builtin.number](call.vm);
    EXPECT_EQ(call.io.Out(), std::string("drovin::") + builtin.name + "\n");
    // Operands are gone and results start where they started: `_SetGlobalTimerWakeup` takes 1 byte
    // and leaves 4, so SP ends at 0x0304.
    EXPECT_EQ(call.vm.SP, kTop + builtin.pushed);
    for (int a : call.Changed()) {
      // Writes may fall only on the result bytes. For srand, which pushes nothing, any changed
      // byte fails. A result equal to the operand, as with labs of a positive value, changes
      // nothing and passes.
      EXPECT_TRUE(a >= kTop && a < kTop + builtin.pushed) << "wrote at " << a;
    }
  }
}

// Covers builtins that push a result without computing one. The 0x77 operands make a result area
// that was left untouched visible as nonzero.
TEST(BuiltinTable, DoNothingBuiltinsLeaveZeros) {
  for (int number : {7, 11, 12, 13}) {
    const BuiltinCase& builtin = kBuiltins[number];
    SCOPED_TRACE(builtin.name);
    StubCall call;
    call.vm.SP = 0x0300;
    for (int i = 0; i < builtin.popped; ++i) call.vm.PushByte(0x77);
    BuiltinFunctionTable[number](call.vm);
    for (int i = 0; i < builtin.pushed; ++i) EXPECT_EQ(call.vm.ReadByte(0x0300 + i), 0);
  }
}

}  // namespace
}  // namespace drovin::test
