/*
 * Drives a terminal pane against the master end of a pseudo-terminal, so bytes really cross a
 * terminal device in both directions. What the module sends reaches the pane through the event
 * loop, which is why the tests pump until the screen shows the expected text; what the pane sends
 * is read back at the master. The fixture selects the slave as the port before each test, and a
 * test connects by itself when it needs the line.
 */
#include "ide/app/terminal_bar.h"

#include <termios.h>

#include <gtest/gtest.h>

#include "ide/app/tests/editor_test_support.h"

namespace obrenta {
namespace {

using testing_support::CFakeMainFrame;
using testing_support::CPseudoTerminal;
using testing_support::CTestWindow;
using testing_support::PumpEventsUntil;

// A pane whose message box and beep are counted instead of shown.
class CQuietTerminalBar : public CTerminalBar {
 public:
  using CTerminalBar::CTerminalBar;
  int connectErrors = 0;
  int beeps = 0;

 protected:
  void ShowConnectError() override { ++connectErrors; }
  void ErrorBeep() override { ++beeps; }
};

// The module's side of the line: a pseudo-terminal whose slave is the
// selected port.
class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The slave's name is of use only once the pair is open; a fatal failure here skips the test
    // body.
    ASSERT_TRUE(m_module.IsOpen());
    m_frame.ports.SelectSerialPort(m_module.SlaveName(), m_frame.settings);
    m_bar = new CQuietTerminalBar(m_window.Get(), m_frame);
  }

  void ModuleSends(const std::string& bytes) { ASSERT_TRUE(m_module.Send(bytes)); }
  std::string ModuleReceives(size_t count) { return m_module.Receive(count); }

  // Compares the whole screen, its rows joined by "\r\n", so a stray character fails as well as a
  // lost one.
  bool Shows(const std::string& text) {
    return PumpEventsUntil([&] { return m_bar->View().Screen().Text() == text; });
  }

  CPseudoTerminal m_module;
  CTestWindow m_window;
  CFakeMainFrame m_frame;
  CQuietTerminalBar* m_bar = nullptr;
};

TEST_F(TerminalTest, ReceivedBytesAreShownAsOnATerminal) {
  ASSERT_TRUE(m_bar->Connect());
  EXPECT_TRUE(m_bar->IsConnected());
  ModuleSends("AB\rC");
  EXPECT_TRUE(Shows("CB"));
  // The line feed keeps column 1, so x lands there; the tab moves from 2 to 8, where y goes. Two
  // backspaces lead from 9 to 7 without erasing, z fills column 7 and the cursor rests on y at 8.
  ModuleSends("\nx\ty\b\bz");
  EXPECT_TRUE(Shows("CB\r\n x     zy"));
  EXPECT_EQ(m_bar->View().GetLine(1), " x     zy");
  EXPECT_EQ(m_bar->View().Screen().CursorColumn(), 8);
  m_bar->Disconnect();
  EXPECT_FALSE(m_bar->IsConnected());
  // The text survives the disconnection; Clear empties it.
  EXPECT_EQ(m_bar->View().GetLineCount(), 2);
  m_bar->View().ClearScreen();
  EXPECT_EQ(m_bar->View().GetText(), "");
}

// A long line and a flood of line feeds (a wrong speed): the view keeps the
// bounded screen, the oldest lines dropped, line for line.
TEST_F(TerminalTest, AFloodOfLineFeedsKeepsTheViewBounded) {
  ASSERT_TRUE(m_bar->Connect());
  ModuleSends(std::string(20000, 'a') + std::string(20000, '\n') + "end");
  const CTerminalScreen& screen = m_bar->View().Screen();
  // Line feeds do not return the cursor, so "end" starts at the column where the wrapped run of
  // a's stopped.
  const std::string last = std::string(20000 % kTerminalColumns, ' ') + "end";
  ASSERT_TRUE(PumpEventsUntil([&] { return screen.Lines().back() == last; }));
  m_bar->Disconnect();
  EXPECT_EQ(screen.Lines().size(), kTerminalLines);
  CTerminalCtrl& view = m_bar->View();
  ASSERT_EQ(view.GetLineCount(), static_cast<int>(kTerminalLines));
  for (int line :
       {0, 1, static_cast<int>(kTerminalLines) / 2, static_cast<int>(kTerminalLines) - 1})
    EXPECT_EQ(view.GetLine(line).utf8_string(), screen.Lines()[static_cast<size_t>(line)] +
                                                    (line + 1 < view.GetLineCount() ? "\n" : ""));
  EXPECT_LE(static_cast<size_t>(view.GetLength()), kTerminalLines * (kTerminalColumns + 1));
}

TEST_F(TerminalTest, TypedKeysAndPastedTextAreSent) {
  ASSERT_TRUE(m_bar->Connect());
  m_bar->SendKey('h');
  m_bar->SendKey('\r');
  EXPECT_EQ(ModuleReceives(2), "h\r");
  EXPECT_EQ(m_bar->View().GetText(), "");  // no echo

  m_bar->SetEcho(true);
  // With echo on, the Enter key still sends a lone "\r" but shows as "\r\n".
  m_bar->SendKey('k');
  m_bar->SendKey('\r');
  EXPECT_EQ(ModuleReceives(2), "k\r");
  EXPECT_EQ(m_bar->View().Screen().Text(), "k\r\n");

  // Each line end, "\r\n" or "\n", goes out as one "\r": 3 + 1 + 3 + 1 + 5 = 13 bytes.
  m_bar->SendPastedText("one\r\ntwo\nthree");
  EXPECT_EQ(ModuleReceives(13), "one\rtwo\rthree");
  EXPECT_EQ(m_bar->beeps, 0);
  m_bar->Disconnect();
}

TEST_F(TerminalTest, TypingWhileDisconnectedOnlyBeeps) {
  // Echo is on so that a key wrongly accepted would leave a trace in the view.
  m_bar->SetEcho(true);
  m_bar->SendKey('a');
  EXPECT_EQ(m_bar->beeps, 1);
  EXPECT_EQ(m_bar->View().GetText(), "");
}

TEST_F(TerminalTest, ALineThatGoesAwayDisconnectsThePane) {
  ASSERT_TRUE(m_bar->Connect());
  // Closing the master hangs up the slave, which the pane must notice by itself and without an
  // error box.
  m_module.Close();
  EXPECT_TRUE(PumpEventsUntil([&] { return !m_bar->IsConnected(); }));
  EXPECT_EQ(m_bar->connectErrors, 0);
}

TEST_F(TerminalTest, APortThatCannotBeOpenedStaysDisconnected) {
  m_frame.ports.SelectSerialPort("/nonexistent/ttyX", m_frame.settings);
  EXPECT_FALSE(m_bar->Connect());
  EXPECT_EQ(m_bar->connectErrors, 1);
  EXPECT_FALSE(m_bar->IsConnected());
}

TEST_F(TerminalTest, SpeedAppliesAtTheNextConnect) {
  EXPECT_EQ(m_bar->Speed(), 57600);
  m_bar->SetSpeed(115200);
  ASSERT_TRUE(m_bar->Connect());
  termios line{};
  // Both ends of a pseudo-terminal share one set of line settings, so the master tells the speed
  // the pane set on the slave.
  ASSERT_EQ(tcgetattr(m_module.Master(), &line), 0);
  EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B115200));
  m_bar->SetSpeed(9600);  // ignored while connected
  EXPECT_EQ(m_bar->Speed(), 115200);
  m_bar->Disconnect();
}

}  // namespace
}  // namespace obrenta
