/*
 * Pins the conversion between bytes and wide text in both directions, and the mapping of results
 * and error counts to exit statuses.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

namespace {

TEST(AnsiText, RoundTripsEveryByte) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  std::wstring wide = pelmora::WidenAnsi(all);
  ASSERT_EQ(wide.size(), 256u);
  EXPECT_EQ(wide[0xE9], L'\u00E9');
  EXPECT_EQ(pelmora::NarrowAnsi(wide), all);
  EXPECT_EQ(pelmora::NarrowAnsi(L"a\u20ACb"), "a?b");
}

TEST(ExitCodes, KeepLowBitsAndCapCounts) {
  EXPECT_EQ(pelmora::ExitStatus(-106), 150);
  EXPECT_EQ(pelmora::ExitStatus(0), 0);
  EXPECT_EQ(pelmora::ErrorCountStatus(0), 0);
  EXPECT_EQ(pelmora::ErrorCountStatus(3), 3);
  // The low eight bits of 256 are 0, which would read as success, so the count stops at 255.
  EXPECT_EQ(pelmora::ErrorCountStatus(256), 255);
}

}  // namespace
