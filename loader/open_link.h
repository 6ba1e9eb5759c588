// Turns the "-p" port text into an open, configured CSerial for the download.
#pragma once

#include <string>

namespace quarlet {

class CSerial;

// Opens the named port (or takes over the inherited descriptor of ":N"),
// configures it for the bootloader and records what kind of device carries
// it. 0, or exit code 10 (already reported with the port text).
int OpenLink(const std::string& portText, CSerial& serial, const std::string& sysfsRoot);

// Takes over an inherited open descriptor; true on success.
bool AttachToHandle(CSerial& serial, int fd, const std::string& sysfsRoot);

// Flow control, event mask and read time-outs of the download.
bool ConfigureLink(CSerial& serial);

// The descriptor number of ":N" (decimal, 0x hexadecimal or 0 octal); -1
// for 0, text that is no number and numbers out of range.
int ParseHandleNumber(const std::string& text);

}  // namespace quarlet
