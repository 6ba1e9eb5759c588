// The list of serial ports present and the selected port.
//
// An entry is the port name, a blank and the description in parentheses. The
// list is kept in natural order of the names (COM2 before COM10) and holds no
// two entries with the same name. The selected port is a name; "*" when none
// was ever chosen and no port is present. The choice is kept in the settings
// under "Target"/"ComPort".
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ide/core/settings.h"

namespace obrenta {

// A port found by the enumeration.
struct SerialPortInfo {
  std::string name;         // as the loader and the terminal open it
  std::string description;  // what the user sees beside the name
};

// Compare functions take (entry, key) and return negative, 0 or positive.
using PortCompare = std::function<int(std::string_view, std::string_view)>;

// The text of an entry up to its first blank, tab, CR or LF.
std::string_view PortNamePart(std::string_view entry);
// Natural order: runs of digits compare by value, other characters as signed
// bytes; a name that is a prefix of the other comes first.
int ComparePortNames(std::string_view a, std::string_view b);
// Natural order of the name parts.
int ComparePortEntries(std::string_view a, std::string_view b);
// Byte-wise comparison of the name parts.
int ComparePortNamesExact(std::string_view entry, std::string_view key);
// 0 when the entry's text after its name part (the whole entry without a
// blank) contains text, else 1.
int PortTextContains(std::string_view entry, std::string_view text);
// Inserts entry at its place found by binary search; nothing (and 0) when an
// equal entry is there, else 1.
int SortedAdd(std::vector<std::string>& list, const std::string& entry, const PortCompare& compare);
// Index of the first entry for which compare(entry, key) is 0, or -1.
int FindMatching(const std::vector<std::string>& list, std::string_view key,
                 const PortCompare& compare);

// Command of the "Serial Port" item and combo; its port items follow it.
inline constexpr int kSerialPortCommand = 33000;
inline constexpr int kFirstPortItemCommand = 33001;
inline constexpr int kMaxPortItems = 255;

class CSerialPortList {
 public:
  // Rebuilds the list from the ports found; true when it holds an entry.
  // The selection stays as it is.
  bool RefreshSerialPorts(const std::vector<SerialPortInfo>& ports);
  // The selection at start-up: the saved port when it is present, else the
  // first port whose description mentions "Pelmora", else the first port;
  // with no ports the saved name (or "*") stays.
  void LoadSerialPortSetting(const ISettings& settings);
  // Selects the name part of text and writes it to the settings at once.
  void SelectSerialPort(std::string_view text, ISettings& settings);
  // Selects entry index; false for an index outside the list.
  bool SelectSerialPortByIndex(int index, ISettings& settings);
  // Index of the entry of the selected port, or -1.
  int FindSelectedPortIndex() const;

  int GetSerialPortCount() const { return static_cast<int>(m_entries.size()); }
  const std::vector<std::string>& Entries() const { return m_entries; }
  const std::string& GetSelectedSerialPort() const { return m_selected; }
  // The port items of the menu: command and text, at most 255.
  std::vector<std::pair<int, std::string>> MenuItems() const;

 private:
  std::vector<std::string> m_entries;
  std::string m_selected = "*";
};

// The serial ports that sysfs under root (normally "/sys") lists: every tty
// with a device behind it but a port the kernel types as having no UART,
// named by its tty name (ttyUSB0) and described by the USB product (or the
// name of the port's driver) and the USB identifier "VID_xxxx&PID_xxxx" when
// there is one.
std::vector<SerialPortInfo> EnumSerialPortsBySysfs(const std::string& root);

}  // namespace obrenta
