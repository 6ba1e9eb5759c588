/*
 * Opens the download's port in one of two ways, chosen by the first character of the port text:
 * ":N" takes over descriptor N, anything else is opened by name. Both ways record the adapter kind
 * before ConfigureLink runs, because that kind decides how DTR is treated.
 */
#include "loader/open_link.h"

#include <fcntl.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "loader/loader_output.h"
#include "loader/loader_settings.h"
#include "loader/port_lookup.h"
#include "loader/serial.h"

namespace quarlet {

int ParseHandleNumber(const std::string& text) {
  const char* start = text.c_str();
  char* end = nullptr;
  errno = 0;
  unsigned long long value = std::strtoull(start, &end, 0);
  // Text without digits, 0 and values above INT_MAX are refused. "-1" wraps to a huge unsigned
  // value and falls under the last case; "0x10" gives 16.
  if (end == start || errno == ERANGE || value == 0 || value > INT_MAX) return -1;
  return static_cast<int>(value);
}

bool ConfigureLink(CSerial& serial) {
  // On the module's own adapter DTR is raised; on other devices DTR and RTS stay as they are.
  int mode = serial.AdapterKind() == kAdapterModule ? kHandshakeDtrOn : kHandshakeNoFlowControl;
  return serial.SetHandshake(mode) == 0 && serial.SetMask(kEvBreak) == 0 &&
         serial.SetReadTimeout(kReadTimeoutWaitAll, 0) == 0;
}

bool AttachToHandle(CSerial& serial, int fd, const std::string& sysfsRoot) {
  errno = 0;
  if (fcntl(fd, F_GETFD) < 0) return false;  // no open descriptor
  serial.SetAdapterKind(kAdapterUnknown);
  std::string device;
  if (GetHandleDeviceName(fd, device)) serial.SetAdapterKind(LookupPortOfDevice(device, sysfsRoot));
  if (serial.Attach(fd) != 0) return false;
  return ConfigureLink(serial);
}

int OpenLink(const std::string& portText, CSerial& serial, const std::string& sysfsRoot) {
  if (portText.empty()) return ReportLoaderError(kLoaderCannotOpenDevice, "");
  if (portText[0] == ':') {
    int fd = ParseHandleNumber(portText.substr(1));
    if (fd < 0 || !AttachToHandle(serial, fd, sysfsRoot))
      return ReportLoaderError(kLoaderCannotOpenDevice, portText.c_str());
    return 0;
  }
  PrintProgress("Open port '%s'...\n", portText.c_str());
  // A bare name such as "ttyUSB0" becomes "/dev/ttyUSB0".
  std::string path = portText.find('/') == std::string::npos ? "/dev/" + portText : portText;
  serial.SetAdapterKind(FindPortAdapter(path, sysfsRoot));
  if (serial.Open(path.c_str(), 0, 0, true, false) != 0 ||
      serial.Configure(kLinkStartBaud, 8, kNoParity, kOneStopBit) != 0 || !ConfigureLink(serial))
    return ReportLoaderError(kLoaderCannotOpenDevice, path.c_str());
  return 0;
}

}  // namespace quarlet
