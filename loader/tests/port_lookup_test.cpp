// Port discovery over a fake sysfs tree.
#include "loader/port_lookup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "loader/serial.h"
#include "test_support.h"

using namespace quarlet;

namespace {

namespace fs = std::filesystem;

// Each test starts with a new tree under the scratch folder: two USB ports, two platform ports and
// one terminal without a device. Its path is given to the lookup functions in place of the real
// sysfs root.
class PortLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = tmp.Path();
    AddUsbPort("ttyUSB0", "usb1/1-1", "0403", "6015", "Pelmora USB");
    AddUsbPort("ttyACM1", "usb1/1-2", "abcd", "00ef", "Board");
    AddPlatformPort("ttyS10");
    AddPlatformPort("ttyS2");
    fs::create_directories(root + "/class/tty/tty0");  // a virtual terminal: no device
  }

  // A USB device with an interface that carries the tty.
  void AddUsbPort(const std::string& name, const std::string& usb, const std::string& vid,
                  const std::string& pid, const std::string& product) {
    // For `usb` "usb1/1-1" and `name` "ttyUSB0" the port's folder becomes
    // usb1/1-1/1-1:1.0/ttyUSB0. The id files thus lie two levels above the folder that the
    // "device" link leads to, and a lookup has to climb to them.
    std::string device = root + "/devices/pci0000:00/" + usb;
    // The root and its slash are cut off because Write is given names relative to the scratch
    // folder. The line end stands in the file as sysfs has it, and the listing test expects values
    // without it.
    tmp.Write(device.substr(root.size() + 1) + "/idVendor", vid + "\n");
    tmp.Write(device.substr(root.size() + 1) + "/idProduct", pid + "\n");
    tmp.Write(device.substr(root.size() + 1) + "/product", product + "\n");
    std::string port = device + "/" + fs::path(usb).filename().string() + ":1.0/" + name;
    fs::create_directories(port);
    fs::create_directories(root + "/class/tty/" + name);
    fs::create_directory_symlink(port, root + "/class/tty/" + name + "/device");
  }
  void AddPlatformPort(const std::string& name) {
    std::string device = root + "/devices/platform/serial8250/" + name;
    fs::create_directories(device);
    fs::create_directories(root + "/bus/platform/drivers/serial8250");
    // The name of the folder behind this link, "serial8250", is what the listing test expects as
    // the description of a port without USB ids.
    if (!fs::exists(device + "/driver"))
      fs::create_directory_symlink(root + "/bus/platform/drivers/serial8250", device + "/driver");
    fs::create_directories(root + "/class/tty/" + name);
    fs::create_directory_symlink(device, root + "/class/tty/" + name + "/device");
  }

  loader_test::ScratchFolder tmp;
  std::string root;
};

TEST_F(PortLookupTest, ListsPortsWithDevicesInNaturalOrder) {
  // Name, hardware id and description of each port.
  std::vector<std::vector<std::string>> found;
  for (const auto& port : EnumerateSerialPorts(root))
    found.push_back({port.name, port.hardwareId, port.description});
  // The ids come back in upper case ("abcd" as ABCD), ttyS2 stands before ttyS10 although it was
  // added later, and tty0 is left out.
  EXPECT_EQ(found, (std::vector<std::vector<std::string>>{
                       {"ttyACM1", "USB\\VID_ABCD&PID_00EF", "Board"},
                       {"ttyS2", "", "serial8250"},
                       {"ttyS10", "", "serial8250"},
                       {"ttyUSB0", "USB\\VID_0403&PID_6015", "Pelmora USB"},
                   }));
}

TEST_F(PortLookupTest, AdapterKindOfAPortName) {
  struct Case {
    const char* name;
    int kind;
  } const cases[] = {
      {"ttyUSB0", kAdapterModule},  {"/dev/ttyUSB0", kAdapterModule},
      {"TTYusb0", kAdapterModule},  {"ttyACM1", kAdapterOther},
      {"ttyS10", kAdapterOther},    {"tty0", kAdapterUnknown},
      {"ttyUSB7", kAdapterUnknown}, {"", kAdapterUnknown},
  };
  // A leading "/dev/" and the case of letters make no difference. A name that is absent from the
  // tree (ttyUSB7) and one without a device (tty0) both give the unknown kind.
  for (const Case& c : cases) EXPECT_EQ(FindPortAdapter(c.name, root), c.kind) << c.name;
  EXPECT_EQ(FindPortAdapter("ttyUSB0", tmp.File("nothing")), kAdapterUnknown);
  EXPECT_TRUE(EnumerateSerialPorts(tmp.File("nothing")).empty());
}

// In "ttyACM9" and "ttyS0" the letter A decides before any digit is reached. 1 and 01 are equal as
// numbers, so "ttyS1" comes first because it ends where the other goes on with "x". Equal names
// are not less, as a sort requires.
TEST(NaturalOrder, ComparesDigitRunsAsNumbers) {
  EXPECT_TRUE(NaturalLess("ttyS2", "ttyS10"));
  EXPECT_FALSE(NaturalLess("ttyS10", "ttyS2"));
  EXPECT_TRUE(NaturalLess("ttyACM9", "ttyS0"));
  EXPECT_TRUE(NaturalLess("ttyS1", "ttyS01x"));
  EXPECT_FALSE(NaturalLess("ttyS1", "ttyS1"));
}

TEST(HandleDeviceName, NamesTheFileBehindADescriptor) {
  int fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  std::string name;
  EXPECT_TRUE(GetHandleDeviceName(fd, name));
  EXPECT_EQ(name, "/dev/null");
  close(fd);
  EXPECT_FALSE(GetHandleDeviceName(fd, name));
}

}  // namespace
