#include "resbuilder/sonaveth/mco_module.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "resbuilder/sonaveth/flash_space.h"
#include "resbuilder/sonaveth/tool_text.h"

namespace sonaveth {
namespace {

constexpr size_t kBytesPerDataLine = 16;

std::string HexBytes(const uint8_t* bytes, size_t count) {
  std::string text;
  char digits[4];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(digits, sizeof digits, " %02X", bytes[i]);
    text += digits;
  }
  return text;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Reads one module line after the header; false with a message.
class ModuleReader {
 public:
  explicit ModuleReader(McoModule& module) : module_(module) {}

  bool Line(const std::string& text, std::string& message) {
    const std::vector<std::string> words = SplitWords(text);
    if (words.empty()) return true;  // white space only
    const std::string& keyword = words[0];
    if (keyword == "extrn" && words.size() == 2) {
      module_.externals.push_back(words[1]);
      return true;
    }
    if (keyword == "segment") return Segment(words, message);
    if (module_.segments.empty()) {
      message = "'" + keyword + "' outside a segment";
      return false;
    }
    McoSegment& segment = module_.segments.back();
    if ((keyword == "public" || keyword == "dcd") && words.size() == 2) {
      segment.items.push_back(
          {keyword == "public" ? McoItem::Public : McoItem::Slot, words[1], {}});
      return true;
    }
    if (keyword == "data") return Data(words, segment, message);
    if (keyword == "file") return File(Trim(Trim(text).substr(4)), segment, message);
    message = "unknown line '" + Trim(text) + "'";
    return false;
  }

 private:
  // segment NAME CLASS [at ADDRESS]
  bool Segment(const std::vector<std::string>& words, std::string& message) {
    McoSegment segment;
    if (words.size() == 3 || (words.size() == 5 && words[3] == "at")) {
      segment.name = words[1];
      segment.segmentClass = words[2];
      segment.absolute = words.size() == 5;
      if (!segment.absolute || ParseNumber(words[4], segment.address)) {
        module_.segments.push_back(segment);
        return true;
      }
    }
    message = "bad segment line";
    return false;
  }

  bool Data(const std::vector<std::string>& words, McoSegment& segment, std::string& message) {
    McoItem item;
    for (size_t i = 1; i < words.size(); ++i) {
      uint32_t value = 0;
      if (words[i].size() > 2 || !ParseNumber("0" + words[i] + "h", value)) {
        message = "bad data byte '" + words[i] + "'";
        return false;
      }
      item.bytes.push_back(static_cast<uint8_t>(value));
    }
    segment.items.push_back(item);
    return true;
  }

  bool File(const std::string& name, McoSegment& segment, std::string& message) {
    const std::string path = name.empty() || name[0] == '/' ? name : FolderOf(module_.path) + name;
    std::string contents;
    if (name.empty() || !ReadWholeFile(path, contents, kFlashSize)) {
      message = "cannot read data file '" + path + "'";
      return false;
    }
    segment.items.push_back(
        {McoItem::Data, "", std::vector<uint8_t>(contents.begin(), contents.end())});
    return true;
  }

  McoModule& module_;
};

}  // namespace

uint32_t McoSegment::Size() const {
  uint64_t size = 0;
  for (const McoItem& item : items) size += item.kind == McoItem::Slot ? 4 : item.bytes.size();
  return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);  // too big to place anyway
}

std::string McoText(const McoModule& module) {
  std::string text = "mco 1\n";
  for (const std::string& name : module.externals) text += "extrn " + name + "\n";
  for (const McoSegment& segment : module.segments) {
    text += "segment " + segment.name + " " + segment.segmentClass;
    if (segment.absolute) text += " at " + AddressText(segment.address);
    text += "\n";
    for (const McoItem& item : segment.items) {
      if (item.kind == McoItem::Public) text += "public " + item.name + "\n";
      if (item.kind == McoItem::Slot) text += "dcd " + item.name + "\n";
      for (size_t i = 0; item.kind == McoItem::Data && i < item.bytes.size();
           i += kBytesPerDataLine)
        text += "data" +
                HexBytes(&item.bytes[i], std::min(kBytesPerDataLine, item.bytes.size() - i)) + "\n";
    }
  }
  return text + "end\n";
}

bool ReadMcoModule(const std::string& path, McoModule& module, std::string& error) {
  std::string contents;
  if (!ReadWholeFile(path, contents)) {
    module = McoModule{};
    module.path = path;
    error = "cannot open module '" + path + "'";
    return false;
  }
  return ParseMcoModule(contents, path, module, error);
}

bool ParseMcoModule(const std::string& contents, const std::string& path, McoModule& module,
                    std::string& error) {
  module = McoModule{};
  module.path = path;
  std::istringstream in(contents);
  ModuleReader reader(module);
  std::string line, message;
  bool header = false;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string text = Trim(line);
    if (text.empty() || text[0] == ';') continue;
    if (!header) {
      header = text == "mco 1";
      if (header) continue;
      message = "not an object module";
    } else if (text == "end") {
      return true;
    } else if (reader.Line(text, message)) {
      continue;
    }
    error = path + ":" + std::to_string(number) + ": " + message;
    return false;
  }
  if (header) return true;
  error = path + ": not an object module";
  return false;
}

}  // namespace sonaveth
