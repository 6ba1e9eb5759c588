/*
 * Turns the serial ports found under sysfs into "name (description)" entries, sorted and unique by
 * name, and keeps the selected port as a bare name. EnumSerialPortsBySysfs yields ports in the
 * form RefreshSerialPorts takes. LoadSerialPortSetting checks the saved choice against the
 * entries, so the list has to be refreshed first for a missing port to be replaced. Searching and
 * sorting share the PortCompare form, in which 0 means a match.
 */
#include "ide/core/serial_port_list.h"

#include "loader/port_lookup.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "ide/core/text_util.h"

namespace obrenta {

namespace {
constexpr const char* kSettingSection = "Target";
constexpr const char* kSettingKey = "ComPort";
constexpr const char* kNoPort = "*";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Compares the runs of digits at the start of a and b by value; advances both past them.
int CompareDigitRuns(std::string_view& a, std::string_view& b) {
  auto run = [](std::string_view& s) {
    size_t n = 0;
    while (n < s.size() && IsDigit(s[n])) ++n;
    std::string_view digits = s.substr(0, n);
    s.remove_prefix(n);
    while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
    return digits;
  };
  std::string_view x = run(a), y = run(b);
  // With leading zeros gone, the longer run is the larger number, so runs of any length compare
  // without overflow: "2" against "10" is decided by 1 < 2 digits.
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  int c = x.compare(y);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
}  // namespace

std::string_view PortNamePart(std::string_view entry) {
  return entry.substr(0, entry.find_first_of(" \t\r\n"));
}

int ComparePortNames(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    if (IsDigit(a[0]) && IsDigit(b[0])) {
      if (int c = CompareDigitRuns(a, b)) return c;
      // Both runs held at least one digit, so each pass shortens both names and the loop ends.
      continue;
    }
    auto ca = static_cast<signed char>(a[0]);
    auto cb = static_cast<signed char>(b[0]);
    if (ca != cb) return ca < cb ? -1 : 1;
    a.remove_prefix(1);
    b.remove_prefix(1);
  }
  return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
}

int ComparePortEntries(std::string_view a, std::string_view b) {
  return ComparePortNames(PortNamePart(a), PortNamePart(b));
}

// Tells "COM02" from "COM2", which the natural order treats as equal.
int ComparePortNamesExact(std::string_view entry, std::string_view key) {
  int c = PortNamePart(entry).compare(PortNamePart(key));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Returns 0 on a hit so that it can serve FindMatching as a compare function. It gives no order
// and does not suit SortedAdd.
int PortTextContains(std::string_view entry, std::string_view text) {
  size_t blank = entry.find(' ');
  std::string_view rest = blank == std::string_view::npos ? entry : entry.substr(blank);
  return rest.find(text) == std::string_view::npos ? 1 : 0;
}

// The list must already be sorted by the same compare function, or the binary search can miss an
// equal entry and insert at the wrong place.
int SortedAdd(std::vector<std::string>& list, const std::string& entry,
              const PortCompare& compare) {
  size_t low = 0, high = list.size();
  while (low < high) {
    size_t mid = (low + high) / 2;
    int c = compare(list[mid], entry);
    if (c == 0) return 0;
    if (c < 0)
      low = mid + 1;
    else
      high = mid;
  }
  // Here low equals high: entries before it compare lower and those from it on compare higher, so
  // inserting keeps the order.
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(low), entry);
  return 1;
}

int FindMatching(const std::vector<std::string>& list, std::string_view key,
                 const PortCompare& compare) {
  for (size_t i = 0; i < list.size(); ++i)
    if (compare(list[i], key) == 0) return static_cast<int>(i);
  return -1;
}

bool CSerialPortList::RefreshSerialPorts(const std::vector<SerialPortInfo>& ports) {
  m_entries.clear();
  // Of two ports whose names compare equal, the first one found stays.
  for (const auto& port : ports)
    SortedAdd(m_entries, port.name + " (" + port.description + ")", ComparePortEntries);
  return !m_entries.empty();
}

void CSerialPortList::LoadSerialPortSetting(const ISettings& settings) {
  m_selected = settings.GetString(kSettingSection, kSettingKey, kNoPort);
  if (m_entries.empty() || FindMatching(m_entries, m_selected, ComparePortNamesExact) >= 0) return;
  int index = FindMatching(m_entries, "Pelmora", PortTextContains);
  // No match gives -1, which max turns into the first entry; the list is not empty at this point.
  // The replacement is not written to the settings, so the saved port is chosen again at a later
  // load when it is present.
  m_selected = PortNamePart(m_entries[static_cast<size_t>(std::max(index, 0))]);
}

void CSerialPortList::SelectSerialPort(std::string_view text, ISettings& settings) {
  size_t cut = text.find_first_of(" \t\r\n");
  // Text that begins with a blank has no name part and is kept whole rather than becoming an empty
  // selection.
  m_selected = cut == 0 || cut == std::string_view::npos ? text : text.substr(0, cut);
  settings.SetString(kSettingSection, kSettingKey, m_selected);
}

bool CSerialPortList::SelectSerialPortByIndex(int index, ISettings& settings) {
  if (index < 0 || index >= GetSerialPortCount()) return false;
  SelectSerialPort(m_entries[static_cast<size_t>(index)], settings);
  return true;
}

int CSerialPortList::FindSelectedPortIndex() const {
  for (size_t i = 0; i < m_entries.size(); ++i)
    if (PortNamePart(m_entries[i]) == m_selected) return static_cast<int>(i);
  return -1;
}

std::vector<std::pair<int, std::string>> CSerialPortList::MenuItems() const {
  std::vector<std::pair<int, std::string>> items;
  for (size_t i = 0; i < m_entries.size() && i < kMaxPortItems; ++i)
    items.emplace_back(kFirstPortItemCommand + static_cast<int>(i), m_entries[i]);
  return items;
}

// ---- Enumeration through sysfs ------------------------------------------

namespace {

namespace fs = std::filesystem;

// A port of the serial core whose type the kernel gives as 0 has no UART
// behind it (the 8250 driver lists its ports whether or not they exist).
bool IsPortWithoutUart(const std::string& root, const std::string& name) {
  std::ifstream type(fs::path(root) / "class" / "tty" / name / "type");
  std::string value;
  // A type file that is missing or cannot be read counts as a real port, which stays in the list.
  return type >> value && value == "0";
}

// Kernels from 6.5 put a serial-core port below its controller as devices
// of their own ("port" and "ctrl" of the serial-base bus): the driver that
// names the port is that of the first device above them.
std::string PortDriverName(const std::string& root, const std::string& name) {
  std::error_code ec;
  // The link is resolved first, so that parent_path climbs the real device tree and not the
  // folders of the class.
  fs::path device = fs::canonical(fs::path(root) / "class" / "tty" / name / "device", ec);
  for (; !ec && device.has_relative_path(); device = device.parent_path()) {
    fs::path driver = fs::canonical(device / "driver", ec);
    if (ec) {
      // A device without a driver link is no failure; an error left set would end the loop before
      // its parent is tried.
      ec.clear();
      continue;
    }
    // A driver's folder is bus/<bus>/drivers/<driver>, so two levels up stands the bus name.
    if (driver.parent_path().parent_path().filename() != "serial-base")
      return driver.filename().string();
  }
  return {};
}

}  // namespace

std::vector<SerialPortInfo> EnumSerialPortsBySysfs(const std::string& root) {
  std::vector<SerialPortInfo> ports;
  for (const quarlet::SerialPortInfo& port : quarlet::EnumerateSerialPorts(root)) {
    if (IsPortWithoutUart(root, port.name)) continue;
    std::string description = port.description;
    // Only a description that merely repeats the driver's name is looked up again; a port with a
    // USB identifier keeps what it has.
    if (port.hardwareId.empty() && description == port.driver) {
      std::string driver = PortDriverName(root, port.name);
      if (!driver.empty()) description = driver;
    }
    if (!port.hardwareId.empty()) {
      // "USB\VID_xxxx&PID_xxxx" is shown without its bus prefix.
      std::string id = port.hardwareId.substr(port.hardwareId.find('\\') + 1);
      // With driver "usbserial", no description and "USB\VID_1234&PID_5678" this gives "usbserial,
      // VID_1234&PID_5678". An identifier without a backslash stays whole, since npos + 1 is 0.
      description = (port.description.empty() ? port.driver : port.description) + ", " + id;
    }
    // The bare tty name: the loader and the terminal put "/dev/" in front.
    ports.push_back({port.name, description});
  }
  return ports;
}

}  // namespace obrenta
