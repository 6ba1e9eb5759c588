/*
 * Fills a menu and a choice control from a port list and checks that earlier entries are gone and
 * that the ports stand in natural order, labelled with name and description.
 */
#include "ide/app/port_list_ui.h"

#include <gtest/gtest.h>

#include "ide/app/frame_api.h"
#include "ide/app/tests/editor_test_support.h"

namespace obrenta {
namespace {

using testing_support::CTestWindow;

// Given out of order: text order would put ttyUSB10 before ttyUSB2, so the expected ttyS0,
// ttyUSB2, ttyUSB10 needs the numbers compared as numbers.
CSerialPortList ThreePorts() {
  CSerialPortList list;
  list.RefreshSerialPorts(
      {{"ttyUSB10", "Pelmora module"}, {"ttyS0", "16550A"}, {"ttyUSB2", "FT232R"}});
  return list;
}

TEST(PortListUiTest, MenuHoldsOneItemPerPortInNaturalOrder) {
  wxMenu menu;
  menu.Append(1, "stale");
  FillPortMenu(menu, ThreePorts());
  ASSERT_EQ(menu.GetMenuItemCount(), 3u);
  EXPECT_EQ(menu.FindItemByPosition(0)->GetItemLabelText(), "ttyS0 (16550A)");
  EXPECT_EQ(CommandOfWxId(menu.FindItemByPosition(1)->GetId()), 33002);
  EXPECT_EQ(menu.FindItemByPosition(1)->GetItemLabelText(), "ttyUSB2 (FT232R)");
  EXPECT_EQ(menu.FindItemByPosition(2)->GetItemLabelText(), "ttyUSB10 (Pelmora module)");

  // An empty list must clear the three ports left by the first fill.
  FillPortMenu(menu, CSerialPortList());
  EXPECT_EQ(menu.GetMenuItemCount(), 0u);
}

TEST(PortListUiTest, ComboIsRefilledInListOrder) {
  CTestWindow window;
  auto* choice = new wxChoice(window.Get(), wxID_ANY);
  choice->Append("stale");
  FillPortChoice(*choice, ThreePorts());
  ASSERT_EQ(choice->GetCount(), 3u);
  EXPECT_EQ(choice->GetString(0), "ttyS0 (16550A)");
  EXPECT_EQ(choice->GetString(2), "ttyUSB10 (Pelmora module)");
}

}  // namespace
}  // namespace obrenta
