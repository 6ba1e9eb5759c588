// The three tables of module library stubs, by SYSCALL and SYSOP number.
// Functions that only trace their call and return 0 share one generic stub,
// named by the template argument; the others are in library_stubs_*.cpp.
#include "simulator/stub_tables.h"

#include "simulator/library_stubs.h"
#include "simulator/library_stubs_trace.h"

namespace drovin {

namespace {
// These three are values of ResultWidth, not types, despite their capitals; they shorten the
// second template argument of TracedStub in the first two tables. An entry such as
// TracedStub<"_GetAGC", Byte> states the width of the zero it returns, while an entry such as
// TracedStub<"_PutDiag"> passes no width and leaves that to the template. The choice is made per
// entry and nothing in the tables checks it against the function's name, so a new traced entry
// that returns a value has to name its width here. BuiltinFunctionTable does not use them:
// TracedBuiltin takes byte counts instead, as in 2 popped and 2 pushed for "_ReadPin".
constexpr auto Byte = ResultWidth::Byte;
// An entry's width belongs to its position, because the tables hold no numbers outside their
// comments: Word in the thirteenth entry of NativeFunctionTable goes with SYSCALL 12,
// "_GetMaxPwr". An entry inserted or removed in the middle would shift each later name and width
// to another call number. One entry too many for the declared count does not compile, but one too
// few does, and leaves a null pointer in the last place.
constexpr auto Word = ResultWidth::Word;
// Long appears in the high table too, where the index is the call number without its top bit:
// SYSCALL 0x8028 AND 0x7FFF is 0x28, so entry 40, "_SeepGetSize", gives a Long zero. Related calls
// may differ in width, so it can't be copied from a neighbour: "_SeepGetInfo" before it is Byte
// and "_SeepGetPages" after it is Word.
constexpr auto Long = ResultWidth::Long;
}  // namespace

// SYSCALL 0 to 140.
const NativeStub NativeFunctionTable[kNativeCount] = {
    TracedStub<"_InitCollection">,                // 0
    TracedStub<"_PutDiag">,                       // 1
    TracedStub<"_PutDiag232">,                    // 2
    TracedStub<"_Trace">,                         // 3
    TracedStub<"_DiagCrlf">,                      // 4
    TracedStub<"_DiagH4">,                        // 5
    TracedStub<"_DiagH8">,                        // 6
    TracedStub<"_DiagH16Val">,                    // 7
    TracedStub<"_DiagD8">,                        // 8
    TracedStub<"_DiagD16">,                       // 9
    TracedStub<"_GetPatgenResult", Byte>,         // 10
    TracedStub<"_GetAGC", Byte>,                  // 11
    TracedStub<"_GetMaxPwr", Word>,               // 12
    TracedStub<"_GetNDur", Byte>,                 // 13
    TracedStub<"_GetSilLev", Word>,               // 14
    stubs::RecordMsg,                             // 15
    stubs::PlayMsg,                               // 16
    stubs::CopyMsg,                               // 17
    stubs::EraseMsg,                              // 18
    TracedStub<"_GetAvailableClusters", Byte>,    // 19
    TracedStub<"_InitDirectory">,                 // 20
    TracedStub<"_MsgExists", Byte>,               // 21
    stubs::Crlf232,                               // 22
    TracedStub<"_Idle232">,                       // 23
    TracedStub<"_Init232">,                       // 24
    stubs::Put232,                                // 25
    stubs::Wait232,                               // 26
    stubs::SendString232,                         // 27
    TracedStub<"_Get232H16", Byte>,               // 28
    stubs::Send232H4,                             // 29
    stubs::Send232H8,                             // 30
    stubs::Send232H16Val,                         // 31
    stubs::Send232D8,                             // 32
    stubs::Send232D16,                            // 33
    TracedStub<"_PutTmplt">,                      // 34
    TracedStub<"_PutKnownTmplt">,                 // 35
    TracedStub<"_GetTmplt">,                      // 36
    TracedStub<"_GetUnknownTmplt">,               // 37
    TracedStub<"_AvgTmplts">,                     // 38
    TracedStub<"_GetTmpltAddrSdv", Long>,         // 39
    TracedStub<"_IsValidTmplt", Byte>,            // 40
    TracedStub<"_InvalidateTmplt">,               // 41
    TracedStub<"_PutTmpltListBase">,              // 42
    TracedStub<"_GetTmpltListBase", Long>,        // 43
    TracedStub<"_MakeTmpltSd", Byte>,             // 44
    TracedStub<"_MakeTmpltSdWithMsg", Byte>,      // 45
    TracedStub<"_TrainSd", Byte>,                 // 46
    TracedStub<"_RecogSd", Byte>,                 // 47
    TracedStub<"_RecogSdWithMsg", Byte>,          // 48
    TracedStub<"_RecogSdF", Byte>,                // 49
    TracedStub<"_RecogSdCl", Byte>,               // 50
    TracedStub<"_MakeTmpltSv", Byte>,             // 51
    TracedStub<"_MakeTmpltSvWithMsg", Byte>,      // 52
    TracedStub<"_TrainSv", Byte>,                 // 53
    TracedStub<"_RecogSv", Byte>,                 // 54
    TracedStub<"_RecogSvWithMsg", Byte>,          // 55
    TracedStub<"_RecogSvF", Byte>,                // 56
    TracedStub<"_SxTalk", Byte>,                  // 57
    stubs::PlaySnd,                               // 58
    TracedStub<"_SxBargeStart">,                  // 59
    TracedStub<"_SxBargeStop">,                   // 60
    TracedStub<"_SxGetSyncItem", Byte>,           // 61
    TracedStub<"_AfeOn">,                         // 62
    TracedStub<"_AfeOff">,                        // 63
    TracedStub<"_DacOn">,                         // 64
    TracedStub<"_DacOff">,                        // 65
    TracedStub<"_PwmOn">,                         // 66
    TracedStub<"_PwmOff">,                        // 67
    TracedStub<"_DiagOn">,                        // 68
    TracedStub<"_DiagOff">,                       // 69
    TracedStub<"_DebugOn">,                       // 70
    TracedStub<"_DebugOff">,                      // 71
    TracedStub<"_TraceOn">,                       // 72
    TracedStub<"_TraceOff">,                      // 73
    stubs::DelayMilliSecs,                        // 74
    stubs::DelaySecs,                             // 75
    TracedStub<"_Wait10MilliSecs">,               // 76
    TracedStub<"_WaitSecs">,                      // 77
    TracedStub<"_GetBaudRate", Byte>,             // 78
    TracedStub<"_SetBaudRate">,                   // 79
    TracedStub<"_SetMicDistance">,                // 80
    TracedStub<"_GetRPBitRate", Byte>,            // 81
    TracedStub<"_SetRPBitRate">,                  // 82
    TracedStub<"_SysBeep">,                       // 83
    TracedStub<"_SysBeep2">,                      // 84
    TracedStub<"_Karaoke", Byte>,                 // 85
    TracedStub<"_SetupIOWakeup", Byte>,           // 86
    TracedStub<"_SetupAudioWakeup">,              // 87
    TracedStub<"_GoIdle", Byte>,                  // 88
    TracedStub<"_SwitchToOsc1">,                  // 89
    TracedStub<"_SwitchToOsc2", Byte>,            // 90
    TracedStub<"_DacRampDown">,                   // 91
    TracedStub<"_DacRampUp">,                     // 92
    stubs::K2SR,                                  // 93
    TracedStub<"_K2SRSD", Byte>,                  // 94
    TracedStub<"_MakeTmpltK2SRSD", Byte>,         // 95
    TracedStub<"_TrainK2SRSD", Byte>,             // 96
    TracedStub<"_GetHmmMaxPwr", Word>,            // 97
    TracedStub<"_GetHmmDuration", Word>,          // 98
    TracedStub<"_GetHmmSilLev", Word>,            // 99
    TracedStub<"_TTone">,                         // 100
    TracedStub<"_MakeTmpltWs", Byte>,             // 101
    TracedStub<"_MakeTmpltWsWithMsg", Byte>,      // 102
    TracedStub<"_RecogSdWs", Byte>,               // 103
    TracedStub<"_RecogSvWs", Byte>,               // 104
    TracedStub<"_ShutdownWs">,                    // 105
    TracedStub<"_ShutdownCl">,                    // 106
    TracedStub<"_SerFlashDisable">,               // 107
    TracedStub<"_SerFlashEnable">,                // 108
    TracedStub<"_SerFlashEraseAll">,              // 109
    TracedStub<"_SerFlashGetInfo", Byte>,         // 110
    TracedStub<"_SerFlashGetPages", Word>,        // 111
    TracedStub<"_SerFlashGetSize", Long>,         // 112
    TracedStub<"_SerFlashInitialize", Byte>,      // 113
    TracedStub<"_SerFlashReadByte", Byte>,        // 114
    TracedStub<"_SerFlashReadNextByte", Byte>,    // 115
    TracedStub<"_SerFlashReady", Byte>,           // 116
    TracedStub<"_SerFlashRefreshPage", Long>,     // 117
    TracedStub<"_SerFlashReset">,                 // 118
    TracedStub<"_SerFlashWriteByte">,             // 119
    TracedStub<"_SerFlashWriteNextByte">,         // 120
    TracedStub<"_SerFlashEraseBlock">,            // 121
    TracedStub<"_SerFlashErasePage">,             // 122
    TracedStub<"_SoundSource">,                   // 123
    TracedStub<"_SoundSourceReady", Byte>,        // 124
    TracedStub<"_SoundSourceResults", Word>,      // 125
    TracedStub<"_SoundSourceResume">,             // 126
    TracedStub<"_SoundSourceStart">,              // 127
    TracedStub<"_SoundSourceStop">,               // 128
    TracedStub<"_PitchStart", Byte>,              // 129
    TracedStub<"_PitchStop">,                     // 130
    TracedStub<"_PitchGetState", Byte>,           // 131
    TracedStub<"_PitchGetNumRecords", Byte>,      // 132
    TracedStub<"_PitchGetRecord">,                // 133
    TracedStub<"_PitchCreateSegmentList", Byte>,  // 134
    TracedStub<"_PeakStart">,                     // 135
    TracedStub<"_PeakStop">,                      // 136
    TracedStub<"_BeatStop">,                      // 137
    TracedStub<"_BeatStart">,                     // 138
    TracedStub<"_SerialSend">,                    // 139
    TracedStub<"_SerialRecv", Word>,              // 140
};

// SYSCALL 0x8000 to 0x803C, by number AND 0x7FFF.
const NativeStub HighNativeFunctionTable[kHighNativeCount] = {
    stubs::GetInputWeak,                             // 0x8000
    stubs::GetInputStrong,                           // 0x8001
    stubs::GetInput,                                 // 0x8002
    stubs::SetOutput,                                // 0x8003
    stubs::SpiConfig,                                // 0x8004
    TracedStub<"_SpiSelect">,                        // 0x8005
    stubs::SpiXfer,                                  // 0x8006
    TracedStub<"_SpiSend">,                          // 0x8007
    TracedStub<"_CardDetect", Byte>,                 // 0x8008
    stubs::MmcInitialize,                            // 0x8009
    stubs::MmcStatus,                                // 0x800A
    stubs::MmcRead,                                  // 0x800B
    stubs::MmcWrite,                                 // 0x800C
    stubs::MmcIoctl,                                 // 0x800D
    stubs::memset,                                   // 0x800E
    stubs::memchr,                                   // 0x800F
    stubs::memcmp,                                   // 0x8010
    stubs::memcpy,                                   // 0x8011
    stubs::memmove,                                  // 0x8012
    stubs::strcat,                                   // 0x8013
    stubs::strncat,                                  // 0x8014
    stubs::strcpy,                                   // 0x8015
    stubs::strncpy,                                  // 0x8016
    stubs::strcmp,                                   // 0x8017
    stubs::strncmp,                                  // 0x8018
    stubs::strchr,                                   // 0x8019
    stubs::strrchr,                                  // 0x801A
    stubs::strspn,                                   // 0x801B
    stubs::strcspn,                                  // 0x801C
    stubs::strlen,                                   // 0x801D
    stubs::strpbrk,                                  // 0x801E
    stubs::strstr,                                   // 0x801F
    stubs::atoi,                                     // 0x8020
    stubs::atol,                                     // 0x8021
    stubs::strtol,                                   // 0x8022
    stubs::strtoul,                                  // 0x8023
    TracedStub<"_SeepDisable">,                      // 0x8024
    TracedStub<"_SeepEnable">,                       // 0x8025
    TracedStub<"_SeepEraseAll">,                     // 0x8026
    TracedStub<"_SeepGetInfo", Byte>,                // 0x8027
    TracedStub<"_SeepGetSize", Long>,                // 0x8028
    TracedStub<"_SeepGetPages", Word>,               // 0x8029
    TracedStub<"_SeepInitialize", Byte>,             // 0x802A
    TracedStub<"_SeepReadByte", Byte>,               // 0x802B
    TracedStub<"_SeepReadNextByte", Byte>,           // 0x802C
    TracedStub<"_SeepReady", Byte>,                  // 0x802D
    TracedStub<"_SeepRefreshPage", Long>,            // 0x802E
    TracedStub<"_SeepReset">,                        // 0x802F
    TracedStub<"_SeepWriteByte">,                    // 0x8030
    TracedStub<"_SeepWriteNextByte">,                // 0x8031
    TracedStub<"_I2CStart">,                         // 0x8032
    TracedStub<"_I2CStop">,                          // 0x8033
    TracedStub<"_I2CWrite", Byte>,                   // 0x8034
    TracedStub<"_I2CRead", Byte>,                    // 0x8035
    TracedStub<"_SetupCallout">,                     // 0x8036
    TracedStub<"_SetCalloutGPIOEvent">,              // 0x8037
    TracedStub<"_SetCalloutBlinkPeriod">,            // 0x8038
    TracedStub<"_SetDataFlashPartitions">,           // 0x8039
    TracedStub<"_GetDataFlashUserPages", Byte>,      // 0x803A
    TracedStub<"_GetDataFlashTemplates", Byte>,      // 0x803B
    TracedStub<"_GetDataFlashTmpltListBase", Long>,  // 0x803C

};

// SYSOP 0 to 13. The builtins that do nothing drop their operands and leave a
// zero result of their width: TracedBuiltin<name, bytes popped, bytes pushed>.
const NativeStub BuiltinFunctionTable[kBuiltinCount] = {
    stubs::div,                                    // 0
    stubs::ldiv,                                   // 1
    stubs::abs,                                    // 2
    stubs::labs,                                   // 3
    stubs::rand,                                   // 4
    stubs::srand,                                  // 5
    TracedBuiltin<"_WritePin", 4, 0>,              // 6
    TracedBuiltin<"_ReadPin", 2, 2>,               // 7
    TracedBuiltin<"_HighPin", 2, 0>,               // 8
    TracedBuiltin<"_LowPin", 2, 0>,                // 9
    TracedBuiltin<"_TogglePin", 2, 0>,             // 10
    TracedBuiltin<"_GetGlobalTimer", 0, 4>,        // 11
    TracedBuiltin<"_SetGlobalTimer", 4, 4>,        // 12
    TracedBuiltin<"_SetGlobalTimerWakeup", 1, 4>,  // 13
};

}  // namespace drovin
