/*
 * Checks how serial ports are ordered, listed, selected and enumerated, with ports given as data
 * or laid out as a sysfs tree in a temporary folder, so no real device is needed. An entry is the
 * port name, a blank and the description in brackets; entries with the same name count as one,
 * whatever their descriptions. Ports go in through RefreshSerialPorts, a selection is then loaded
 * from or written to a CMemorySettings, and it outlives a refresh that no longer lists its port.
 * The last test does without the list and checks the enumeration that yields names and
 * descriptions.
 */
#include "ide/core/serial_port_list.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

namespace obrenta {
namespace {

// A run of digits counts as a number: COM2 sorts before COM10 although '2' is above '1' as a
// character, and COM02 equals COM2. Case counts, so com1 comes after COM1.
TEST(PortOrder, NaturalOrderOfNames) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"COM2", "COM10", -1}, {"COM10", "COM2", 1},        {"COM3", "COM3", 0},
      {"COM", "COM1", -1},   {"COM02", "COM2", 0},        {"COM2a", "COM2b", -1},
      {"com1", "COM1", 1},   {"ttyUSB9", "ttyUSB10", -1}, {"ttyACM0", "ttyUSB0", -1},
      {"A\x80", "A1", -1},  // bytes compare signed
  };
  for (const auto& c : cases) {
    int r = ComparePortNames(c.a, c.b);
    // Only the sign of the result is fixed: an r of -8 gives 0 - 1 = -1.
    EXPECT_EQ((r > 0) - (r < 0), c.order) << c.a << " vs " << c.b;
  }
  EXPECT_EQ(ComparePortEntries("COM2 (x)", "COM2 (y)"), 0);
  EXPECT_EQ(std::string(PortNamePart("COM2\t(x)")), "COM2");
  EXPECT_EQ(ComparePortNamesExact("COM2 (x)", "COM2"), 0);
  // Unlike the natural order, the exact comparison keeps COM02 and COM2 apart.
  EXPECT_NE(ComparePortNamesExact("COM02 (x)", "COM2"), 0);
  // Zero means found, as it means equal in the comparisons. The search covers what follows the
  // name, so Pelmora in the name alone gives 1.
  EXPECT_EQ(PortTextContains("ttyUSB0 (Pelmora adapter)", "Pelmora"), 0);
  EXPECT_EQ(PortTextContains("Pelmora0", "Pelmora"), 0);  // no blank: the whole entry
  EXPECT_EQ(PortTextContains("Pelmora0 (other)", "Pelmora"), 1);
}

TEST(PortList, SortedWithoutDuplicateNames) {
  CSerialPortList list;
  EXPECT_TRUE(list.RefreshSerialPorts(
      {{"COM10", "ten"}, {"COM1", "one"}, {"COM2", "two"}, {"COM2", "again"}}));
  EXPECT_EQ(list.Entries(), (std::vector<std::string>{"COM1 (one)", "COM2 (two)", "COM10 (ten)"}));
  auto items = list.MenuItems();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[2], (std::pair<int, std::string>{33003, "COM10 (ten)"}));
  // False for an empty enumeration, though the list goes from three entries to none: the result
  // does not report a change.
  EXPECT_FALSE(list.RefreshSerialPorts({}));
  EXPECT_EQ(list.GetSerialPortCount(), 0);
  std::vector<std::string> v;
  EXPECT_EQ(SortedAdd(v, "b", ComparePortEntries), 1);
  EXPECT_EQ(SortedAdd(v, "a", ComparePortEntries), 1);
  // The comparison takes "b (z)" and "b" for the same name, so nothing is added and the earlier
  // entry stays.
  EXPECT_EQ(SortedAdd(v, "b (z)", ComparePortEntries), 0);
  EXPECT_EQ(v, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(FindMatching(v, "b", ComparePortNamesExact), 1);
  EXPECT_EQ(FindMatching(v, "c", ComparePortNamesExact), -1);
}

TEST(PortList, SelectionAtStartUp) {
  std::vector<SerialPortInfo> ports = {
      {"COM3", "USB Serial"}, {"COM7", "Other"}, {"COM9", "Pelmora Module"}};
  struct Case {
    const char* saved;  // nullptr: nothing saved
    std::vector<SerialPortInfo> ports;
    const char* selected;
  } cases[] = {
      {"COM7", ports, "COM7"},
      {"COM8", ports, "COM9"},                           // absent: the Pelmora port
      {"COM8", {{"COM3", "a"}, {"COM4", "b"}}, "COM3"},  // neither: the first port
      {nullptr, ports, "COM9"},
      {nullptr, {}, "*"},
      {"COM8", {}, "COM8"},
  };
  for (const auto& c : cases) {
    CMemorySettings settings;
    if (c.saved) settings.SetString("Target", "ComPort", c.saved);
    CSerialPortList list;
    // The ports must be listed before the setting is loaded, since loading picks among them; with
    // an empty list it can only give the saved name or "*".
    list.RefreshSerialPorts(c.ports);
    list.LoadSerialPortSetting(settings);
    EXPECT_EQ(list.GetSelectedSerialPort(), c.selected) << (c.saved ? c.saved : "(none)");
    // A fallback is selected but not stored: with COM8 saved and COM9 selected, the setting still
    // says COM8. The default text shows that a missing key stays missing.
    EXPECT_EQ(settings.GetString("Target", "ComPort", "unwritten"),
              c.saved ? c.saved : "unwritten");
  }
}

TEST(PortList, ChoosingWritesTheSettingAndRefreshKeepsIt) {
  CMemorySettings settings;
  CSerialPortList list;
  list.RefreshSerialPorts({{"COM1", "a"}, {"COM2", "b"}});
  EXPECT_TRUE(list.SelectSerialPortByIndex(1, settings));
  EXPECT_EQ(settings.GetString("Target", "ComPort", ""), "COM2");
  EXPECT_FALSE(list.SelectSerialPortByIndex(2, settings));
  EXPECT_FALSE(list.SelectSerialPortByIndex(-1, settings));
  // COM2 leaves the list but stays selected, so a selected port may have no index and the lookup
  // gives -1.
  list.RefreshSerialPorts({{"COM1", "a"}});
  EXPECT_EQ(list.GetSelectedSerialPort(), "COM2");
  EXPECT_EQ(list.FindSelectedPortIndex(), -1);
  list.SelectSerialPort("COM1 (a)", settings);
  EXPECT_EQ(list.FindSelectedPortIndex(), 0);
  list.SelectSerialPort(" odd", settings);  // a blank in front is not cut
  EXPECT_EQ(list.GetSelectedSerialPort(), " odd");
}

TEST(PortList, SysfsEnumeration) {
  namespace fs = std::filesystem;
  testing::TempFolder sys;
  auto dir = [&](const std::string& p) {
    fs::create_directories(sys.path + p);
    return sys.path + p;
  };
  // A USB serial adapter: tty -> interface -> USB device with ids and product.
  dir("devices/usb1/1-1/1-1:1.0/ttyUSB0");
  sys.Write("devices/usb1/1-1/idVendor", "0403\n");
  sys.Write("devices/usb1/1-1/idProduct", "6001\n");
  sys.Write("devices/usb1/1-1/product", "Pelmora Module\n");
  dir("drivers/ftdi_sio");
  fs::create_symlink(sys.path + "drivers/ftdi_sio",
                     sys.path + "devices/usb1/1-1/1-1:1.0/ttyUSB0/driver");
  dir("class/tty/ttyUSB0");
  fs::create_symlink(sys.path + "devices/usb1/1-1/1-1:1.0/ttyUSB0",
                     sys.path + "class/tty/ttyUSB0/device");
  // 8250 ports as kernels from 6.5 show them: each below its controller as
  // "port" and "ctrl" devices of the serial-base bus; the kernel's type 0
  // says that no UART is there.
  dir("bus/serial-base/drivers/port");
  dir("bus/serial-base/drivers/ctrl");
  dir("bus/pnp/drivers/serial");
  auto serialCorePort = [&](const std::string& tty, const std::string& type) {
    std::string controller = "devices/pnp0/" + tty;
    std::string port = controller + "/ctrl/port";
    dir(port);
    // Only the controller links to the driver named serial; the two levels below it link to bus
    // drivers. The description expected for ttyS0 is thus found by going up past both.
    fs::create_symlink(sys.path + "bus/pnp/drivers/serial", sys.path + controller + "/driver");
    fs::create_symlink(sys.path + "bus/serial-base/drivers/ctrl", sys.path + controller + "/ctrl/driver");
    fs::create_symlink(sys.path + "bus/serial-base/drivers/port", sys.path + port + "/driver");
    dir("class/tty/" + tty);
    fs::create_symlink(sys.path + port, sys.path + "class/tty/" + tty + "/device");
    sys.Write("class/tty/" + tty + "/type", type + "\n");
  };
  serialCorePort("ttyS0", "4");
  serialCorePort("ttyS1", "0");
  // An 8250 port of an older kernel without a UART, and a virtual terminal.
  dir("devices/platform/serial8250");
  dir("drivers/serial8250");
  fs::create_symlink(sys.path + "drivers/serial8250",
                     sys.path + "devices/platform/serial8250/driver");
  dir("class/tty/ttyS2");
  fs::create_symlink(sys.path + "devices/platform/serial8250", sys.path + "class/tty/ttyS2/device");
  sys.Write("class/tty/ttyS2/type", "0\n");
  // No device link here, and no entry expected for it.
  dir("class/tty/tty1");

  // Two of the five tty folders remain. ttyUSB0 has no type file and is still listed, so a missing
  // type does not rule a port out as a 0 does.
  auto ports = EnumSerialPortsBySysfs(sys.path);
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0].name, "ttyS0");
  EXPECT_EQ(ports[0].description, "serial");
  EXPECT_EQ(ports[1].name, "ttyUSB0");
  // The product text comes first, then both ids, each without the line feed that ends its file.
  EXPECT_EQ(ports[1].description, "Pelmora Module, VID_0403&PID_6001");
  EXPECT_TRUE(EnumSerialPortsBySysfs(sys.path + "missing").empty());
}

}  // namespace
}  // namespace obrenta
