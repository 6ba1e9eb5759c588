// The stubs that play on the console: serial output and number formats, the
// traced arguments, keys as inputs, the LED line and the typed recognition
// result.
#include <gtest/gtest.h>

#include <string>

#include "simulator/tests/stubs_harness.h"

namespace drovin::test {
namespace {

struct OutputCase {
  const char* what;
  uint16_t number;
  Args args;
  const char* output;
};

TEST(ConsoleStubs, PrintTheirArgumentsAndSerialOutput) {
  const OutputCase cases[] = {
      {"Put232", 25, Args().Byte('Z'), "drovin::_Put232\nZ"},
      {"Crlf232", 22, Args(), "drovin::_Crlf232\n\n"},
      {"H4 one digit", 29, Args().Byte(0x0A), "drovin::_Send232H4\nA "},
      {"H4 wider byte", 29, Args().Byte(0x1F), "drovin::_Send232H4\n1F "},
      {"H8", 30, Args().Byte(0x0A), "drovin::_Send232H8\n0A "},
      {"D8", 32, Args().Byte(200), "drovin::_Send232D8\n200 "},
      {"H16", 31, Args().Word(0x12), "drovin::_Send232H16Val\n0012 "},
      {"D16 unsigned", 33, Args().Word(0xFFFF), "drovin::_Send232D16\n65535 "},
      {"RecordMsg", 15, Args().Byte(1).Byte(2).Byte(255), "drovin::_RecordMsg(1, 2, 255)\n"},
      {"PlayMsg", 16, Args().Byte(9).Byte(8).Byte(7), "drovin::_PlayMsg(9, 8, 7)\n"},
      {"CopyMsg", 17, Args().Byte(4).Byte(5), "drovin::_CopyMsg(4, 5)\n"},
      {"EraseMsg", 18, Args().Byte(250), "drovin::_EraseMsg(250)\n"},
      {"PlaySnd", 58, Args().Word(7).Long(0x012345).Word(3),
       "drovin::_PlaySnd(index=7, speechTable=012345, scale=3)\n"},
      {"DelayMilliSecs", 74, Args().Byte(200), "drovin::_DelayMilliSecs(msecs=200)\n"},
      {"DelaySecs", 75, Args().Byte(3), "drovin::_DelaySecs(secs=3)\n"},
      {"GetInputWeak", 0x8000, Args().Word(0x00F0), "drovin::_GetInputWeak(mask=00F0)\n"},
      {"GetInput", 0x8002, Args().Word(0xABCD), "drovin::_GetInput(mask=ABCD)\n"},
      {"SpiConfig", 0x8004, Args().Byte(0x42), "drovin::_SpiConfig\n"},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.what);
    StubCall call;
    EXPECT_EQ(call.Run(c.number, 4, c.args), c.output);
  }
}

TEST(ConsoleStubs, SendString232PrintsTheTextAsItIs) {
  StubCall call;
  call.PutText(0x4000, "50%d done\n");
  EXPECT_EQ(call.Run(27, 1, Args().Long(0x00184000)),
            "drovin::_SendString232(1589248)\n50%d done\n");
  EXPECT_EQ(call.Slot(1), (std::vector<uint8_t>{0}));

  StubCall negative;  // the pointer prints as a signed number; its low half is the address
  negative.PutText(0x4000, "hi");
  EXPECT_EQ(negative.Run(27, 1, Args().Long(0xFFFF4000)), "drovin::_SendString232(-49152)\nhi");
}

// A text without terminator ends after 0xFFFF bytes: every byte but one.
TEST(ConsoleStubs, SendString232StopsWithoutTerminator) {
  StubCall call;
  call.Frame(0, Args().Long(0x78781111).bytes());
  const uint16_t pp = call.vm.PP;
  call.vm.FillBlock(static_cast<uint16_t>(pp + 4), 'x', 0x10000 - 4);  // all but the pointer
  call.Call(27);
  const std::string trace = "drovin::_SendString232(2021134609)\n";
  const std::string out = call.io.Out();
  ASSERT_EQ(out.size(), trace.size() + 0xFFFF);  // all of memory but the byte before the text
  EXPECT_EQ(out.compare(0, trace.size(), trace), 0);
  EXPECT_EQ(out.find('\0'), std::string::npos);
}

TEST(ConsoleStubs, SpiTransfersGiveBackTheirByte) {
  for (uint16_t number : {0x8004, 0x8006}) {
    StubCall call;
    call.Run(number, 1, Args().Byte(0x42));
    EXPECT_EQ(call.SlotValue(1), 0x42u);
  }
}

struct KeyCase {
  const char* input;
  uint16_t mask;
  uint16_t inputs;
};

// Keys A to D (and E for A) held down pull inputs 0 to 3 low, within the mask.
TEST(InputKeys, GetInputStrongReadsHeldKeys) {
  const KeyCase cases[] = {
      {"", 0x000F, 0x000F},     {"AC\n", 0x000F, 0x000A},    {"E\n", 0x0003, 0x0002},
      {"ac\n", 0x000F, 0x000A}, {"D\n", 0x0007, 0x0007},     {"BD", 0xFFFF, 0x0005},
      {"x\n", 0x000F, 0x000F},  {"ABCDE\n", 0x0000, 0x0000},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.input);
    StubCall call(c.input);
    const std::string out = call.Run(0x8001, 2, Args().Word(c.mask));
    char trace[64];
    std::snprintf(trace, sizeof trace, "drovin::_GetInputStrong(mask=%04X)\n", c.mask);
    EXPECT_EQ(out, trace);
    EXPECT_EQ(call.SlotValue(2), c.inputs);
  }
}

// Scripted keys are held for one look each: one line per call.
TEST(InputKeys, EachLookTakesOneLine) {
  StubCall call("A\nB\n");
  call.Run(0x8001, 2, Args().Word(0x000F));
  EXPECT_EQ(call.SlotValue(2), 0x000Eu);
  call.Run(0x8001, 2, Args().Word(0x000F));
  EXPECT_EQ(call.SlotValue(2), 0x000Du);
  call.Run(0x8001, 2, Args().Word(0x000F));
  EXPECT_EQ(call.SlotValue(2), 0x000Fu);
}

TEST(InputKeys, Wait232ReturnsTheKey) {
  StubCall call("k");
  EXPECT_EQ(call.Run(26, 1), "drovin::_Wait232\n");
  EXPECT_EQ(call.SlotValue(1), static_cast<uint32_t>('k'));
}

// No key can come once the input has ended: the run stops instead of waiting.
TEST(InputKeys, Wait232AtEndOfInputStopsTheRun) {
  StubCall call("");
  call.vm.OpAddress = 321;
  EXPECT_EQ(call.Run(26, 1), "drovin::_Wait232\n");
  EXPECT_EQ(call.io.Err(), "end of input at 321\n");
  EXPECT_EQ(call.vm.PC, kStopAddress);
}

struct LedCase {
  uint16_t mask, value;
  const char* leds;  // null: no LED line
};

TEST(LedLine, SetOutputShowsTheMaskedLeds) {
  const LedCase cases[] = {
      {0x0300, 0x0100, "G-  Y! Y2-  R- "}, {0x0F00, 0x0000, "G!  Y! Y2!  R! "},
      {0x0F00, 0x0F00, "G-  Y- Y2-  R- "}, {0x0C00, 0x0400, "G-  Y- Y2-  R! "},
      {0xFFFF, 0xF0FF, "G!  Y! Y2!  R! "}, {0x00FF, 0x0000, nullptr},
      {0xF000, 0x0000, nullptr},
  };
  for (const LedCase& c : cases) {
    SCOPED_TRACE(c.mask);
    StubCall call;
    char expected[128];
    std::snprintf(expected, sizeof expected, "drovin::_SetOutput(mask=%04X, value=%04X)\n%s%s%s",
                  c.mask, c.value, c.leds ? "LEDs : " : "", c.leds ? c.leds : "",
                  c.leds ? "\n" : "");
    EXPECT_EQ(call.Run(0x8003, 0, Args().Word(c.mask).Word(c.value)), expected);
  }
}

struct K2srCase {
  const char* input;
  uint8_t stored;
};

// The typed number's low byte lands after a 0 at the result pointer.
TEST(TextToSpeech, K2SRPromptsForTheResult) {
  const K2srCase cases[] = {{"300\n", 44}, {"7\n", 7}, {"  12 words\n", 12},
                            {"abc\n", 0},  {"", 0},    {"4294967297\n", 255}};
  for (const K2srCase& c : cases) {
    SCOPED_TRACE(c.input);
    StubCall call(c.input);
    const Args args = Args().Long(0x012345).Long(0xABCD).Byte(1).Byte(2).Byte(3).Word(0x4000);
    EXPECT_EQ(call.Run(93, 1, args),
              "drovin::_K2SR(acousticModel=012345, grammar=00ABCD, knob=1, timeout=2, "
              "trailing=3, pRes=16384)\n> Result: ");
    EXPECT_EQ(call.vm.ReadByte(0x4000), 0);
    EXPECT_EQ(call.vm.ReadByte(0x4001), c.stored);
    EXPECT_EQ(call.Slot(1), (std::vector<uint8_t>{0}));
  }
}

// The rest of the typed line goes with it; the next key is a fresh one.
TEST(TextToSpeech, K2SRTakesTheWholeLine) {
  StubCall call("5 and more\nk");
  call.Run(93, 1, Args().Long(0).Long(0).Byte(0).Byte(0).Byte(0).Word(0x4000));
  call.Run(26, 1);
  EXPECT_EQ(call.SlotValue(1), static_cast<uint32_t>('k'));
}

}  // namespace
}  // namespace drovin::test
