/*
 * Finds out from sysfs which device carries a serial port. EnumerateSerialPorts walks class/tty
 * and lets DescribeDevice fill in each entry, and FindPortAdapter searches that list for a name
 * and compares its hardware identifier with the module's adapter. A descriptor is first turned
 * into a device name through /proc and then takes the same path. The list is built anew on each
 * lookup, so nothing is cached between calls.
 */
#include "loader/port_lookup.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "loader/loader_settings.h"
#include "loader/serial.h"

namespace quarlet {

namespace fs = std::filesystem;

namespace {

std::string ReadFirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  // A file that cannot be opened or is empty leaves the line empty.
  std::getline(in, line);
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Fills description and hardware identifier from the device behind a port:
// the nearest enclosing USB device (one with idVendor and idProduct), else
// the name of the device's driver.
void DescribeDevice(const fs::path& device, SerialPortInfo& info) {
  std::error_code ec;
  fs::path driver = fs::canonical(device / "driver", ec);
  if (!ec) info.driver = driver.filename().string();
  fs::path real = fs::canonical(device, ec);
  if (ec) return;
  // Climbs from the resolved device folder towards the root; a USB serial port's tty sits some
  // levels below the folder with the identifiers. The loop ends at "/", which has no relative
  // part.
  for (fs::path dir = real; dir.has_relative_path(); dir = dir.parent_path()) {
    if (fs::exists(dir / "idVendor", ec) && fs::exists(dir / "idProduct", ec)) {
      info.hardwareId = "USB\\VID_" + Upper(ReadFirstLine(dir / "idVendor")) + "&PID_" +
                        Upper(ReadFirstLine(dir / "idProduct"));
      info.description = ReadFirstLine(dir / "product");
      return;
    }
  }
  info.description = info.driver;
}

// A port name without its folder, links followed ("/dev/serial/by-id/x" is
// the tty it names).
std::string BarePortName(const std::string& portName) {
  std::string name = portName;
  if (name.find('/') != std::string::npos) {
    std::error_code ec;
    fs::path real = fs::canonical(name, ec);
    if (!ec) name = real.string();
    if (name.rfind("/dev/", 0) == 0) name = name.substr(5);
  }
  return name;
}

}  // namespace

// Walks both names side by side and compares whole digit runs by value. For ttyS2 and ttyS10 the
// letters match, then the runs "2" and "10" differ in length, so ttyS2 comes first.
bool NaturalLess(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    bool da = std::isdigit(static_cast<unsigned char>(a[i]));
    bool db = std::isdigit(static_cast<unsigned char>(b[j]));
    if (da && db) {
      size_t ei = i, ej = j;
      while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
      while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
      std::string na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
      // Without leading zeros the longer run is the larger number, so no conversion is needed and
      // long runs cannot overflow. A run of zeros alone finds no other digit, and min() then
      // erases it whole.
      na.erase(0, std::min(na.find_first_not_of('0'), na.size()));
      nb.erase(0, std::min(nb.find_first_not_of('0'), nb.size()));
      if (na.size() != nb.size()) return na.size() < nb.size();
      if (na != nb) return na < nb;
      i = ei;
      j = ej;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  // One name is used up here, so the one with less left sorts first; equal remainders give false,
  // as std::sort requires.
  return a.size() - i < b.size() - j;
}

std::vector<SerialPortInfo> EnumerateSerialPorts(const std::string& sysfsRoot) {
  std::vector<SerialPortInfo> ports;
  std::error_code ec;
  // With the error code passed in, a missing folder gives an empty list instead of an exception.
  for (const fs::directory_entry& entry :
       fs::directory_iterator(fs::path(sysfsRoot) / "class" / "tty", ec)) {
    fs::path device = entry.path() / "device";
    std::error_code linkError;
    if (!fs::exists(device, linkError)) continue;  // virtual terminals, pseudo-terminals
    SerialPortInfo info;
    info.name = entry.path().filename().string();
    DescribeDevice(device, info);
    ports.push_back(std::move(info));
  }
  std::sort(ports.begin(), ports.end(), [](const SerialPortInfo& a, const SerialPortInfo& b) {
    return NaturalLess(a.name, b.name);
  });
  return ports;
}

int FindPortAdapter(const std::string& portName, const std::string& sysfsRoot) {
  std::string name = BarePortName(portName);
  for (const SerialPortInfo& port : EnumerateSerialPorts(sysfsRoot)) {
    if (strcasecmp(port.name.c_str(), name.c_str()) != 0) continue;
    // sysfs identifiers may be in lower case, while the constant is upper case.
    return Upper(port.hardwareId).find(kModuleAdapterHardwareId) != std::string::npos
               ? kAdapterModule
               : kAdapterOther;
  }
  return kAdapterUnknown;
}

bool GetHandleDeviceName(int fd, std::string& name) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  // readlink adds no terminating zero, so the name is built from the returned length.
  ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  name.assign(target, static_cast<size_t>(n));
  return true;
}

int LookupPortOfDevice(const std::string& deviceName, const std::string& sysfsRoot) {
  return FindPortAdapter(deviceName, sysfsRoot);
}

}  // namespace quarlet
