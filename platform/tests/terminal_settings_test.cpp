#include "platform/terminal_settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include "test_support/child_process.h"

namespace {

// A terminal changed after its settings were kept finds them again, file
// flags included; a descriptor that is no terminal, or one kept already, is
// refused.
TEST(TerminalSettings, KeptSettingsArePutBack) {
  const auto [master, terminal] = pelmora::test::OpenPseudoTerminal();
  ASSERT_GE(terminal, 0);
  termios before{};
  ASSERT_EQ(tcgetattr(terminal, &before), 0);
  const int flags = fcntl(terminal, F_GETFL);
  ASSERT_TRUE(pelmora::KeepTerminalSettings(terminal, TCSANOW));
  EXPECT_FALSE(pelmora::KeepTerminalSettings(terminal, TCSANOW));

  termios raw = before;
  cfmakeraw(&raw);
  cfsetospeed(&raw, B1200);
  ASSERT_EQ(tcsetattr(terminal, TCSANOW, &raw), 0);
  ASSERT_EQ(fcntl(terminal, F_SETFL, flags | O_NONBLOCK), 0);
  pelmora::PutBackTerminalSettings(terminal);

  termios after{};
  ASSERT_EQ(tcgetattr(terminal, &after), 0);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
  EXPECT_EQ(fcntl(terminal, F_GETFL), flags);

  // Forgotten once put back: a later change stays, and it can be kept anew.
  ASSERT_EQ(tcsetattr(terminal, TCSANOW, &raw), 0);
  pelmora::PutBackTerminalSettings(terminal);
  ASSERT_EQ(tcgetattr(terminal, &after), 0);
  EXPECT_EQ(after.c_lflag, raw.c_lflag);
  EXPECT_TRUE(pelmora::KeepTerminalSettings(terminal, TCSANOW));
  pelmora::PutBackTerminalSettings(terminal);

  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  EXPECT_FALSE(pelmora::KeepTerminalSettings(pipeFds[0], TCSANOW));
  for (int fd : {pipeFds[0], pipeFds[1], terminal, master}) close(fd);
}

}  // namespace
