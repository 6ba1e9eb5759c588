// Which device carries a serial port: the module's own USB serial adapter,
// another device, or none known. Ports are found in sysfs; the root is a
// parameter so that tests can use a tree of their own.
#pragma once

#include <string>
#include <vector>

namespace quarlet {

inline constexpr const char* kSysfsRoot = "/sys";

struct SerialPortInfo {
  std::string name;         // "ttyUSB0"
  std::string description;  // the USB product text, or the driver's name
  std::string hardwareId;   // "USB\VID_0403&PID_6015" for a USB device, else ""
  std::string driver;       // the kernel driver's name ("ftdi_sio", "serial8250")
};

// The serial ports that have a device behind them, in natural order of their
// names (ttyS2 before ttyS10).
std::vector<SerialPortInfo> EnumerateSerialPorts(const std::string& sysfsRoot);

// The PortAdapterKind of the device that carries a port name ("ttyUSB0",
// "/dev/ttyUSB0" or a link to it such as a /dev/serial/by-id/ name).
int FindPortAdapter(const std::string& portName, const std::string& sysfsRoot);

// The device name behind an open descriptor (from /proc/self/fd); false when
// it cannot be had.
bool GetHandleDeviceName(int fd, std::string& name);

// The PortAdapterKind of the port with that device name.
int LookupPortOfDevice(const std::string& deviceName, const std::string& sysfsRoot);

// True when `a` sorts before `b` with digit runs compared as numbers.
bool NaturalLess(const std::string& a, const std::string& b);

}  // namespace quarlet
