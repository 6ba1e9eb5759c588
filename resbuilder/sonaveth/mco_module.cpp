#include "resbuilder/sonaveth/mco_module.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "platform/regular_file.h"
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

// The longest line read: a "data" line may carry the whole flash, three
// characters a byte.
constexpr size_t kLongestLine = 3 * size_t{kFlashSize} + 64;

enum class LineRead { kLine, kEnd, kTooLong };

// Hands out the bytes of a module's text one by one, EOF at its end.
using ByteSource = std::function<int()>;

// Reads the next line without its line feed, keeping no more than kLongestLine
// characters: a longer line is not read further.
LineRead NextLine(const ByteSource& next, std::string& line) {
  line.clear();
  for (int c; (c = next()) != EOF;) {
    if (c == '\n') return LineRead::kLine;
    if (line.size() == kLongestLine) return LineRead::kTooLong;
    line.push_back(static_cast<char>(c));
  }
  return line.empty() ? LineRead::kEnd : LineRead::kLine;
}

// Reads one module line after the header; false with a message. Without a
// budget the module is only looked through for the files its "file" lines
// name: no data is kept and no data file is read.
class ModuleReader {
 public:
  ModuleReader(McoModule& module, DataBudget* budget) : module_(module), budget_(budget) {}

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
      if (keyword == "dcd" && !Take(4, message)) return false;
      segment.items.push_back(
          {keyword == "public" ? McoItem::Public : McoItem::Slot, words[1], {}});
      return true;
    }
    if (keyword == "data") return !budget_ || Data(words, segment, message);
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

  bool Take(uint64_t bytes, std::string& message) {
    if (!budget_ || budget_->Take(bytes)) return true;
    message = "more data than the flash holds";
    return false;
  }

  bool Data(const std::vector<std::string>& words, McoSegment& segment, std::string& message) {
    McoItem item;
    if (!Take(words.size() - 1, message)) return false;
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
    const std::string path = McoDataFilePath(module_.path, name);
    module_.dataFiles.push_back(path);
    if (!budget_) return true;
    std::string contents;
    const DataBudget::Read read =
        name.empty() ? DataBudget::Read::kCannotRead : budget_->ReadDataFile(path, contents);
    if (read == DataBudget::Read::kTooMuch) {
      message = "data file '" + path + "': more data than the flash holds";
      return false;
    }
    if (read != DataBudget::Read::kDone) {
      message = "cannot read data file '" + path + "'";
      return false;
    }
    segment.items.push_back(
        {McoItem::Data, "", std::vector<uint8_t>(contents.begin(), contents.end())});
    return true;
  }

  McoModule& module_;
  DataBudget* budget_;
};

// Reads the module's lines from `next`; see ReadMcoModule.
bool ParseMcoLines(const ByteSource& next, const std::string& path, McoModule& module,
                   std::string& error, DataBudget* budget) {
  module = McoModule{};
  module.path = path;
  ModuleReader reader(module, budget);
  std::string line, message;
  bool header = false, ended = false;
  int number = 1;
  for (LineRead read; (read = NextLine(next, line)) != LineRead::kEnd; ++number) {
    const std::string text = Trim(line);
    if (read == LineRead::kTooLong) {
      message = "line too long";
    } else if (text.empty() || text[0] == ';') {
      continue;
    } else if (ended) {
      message = "text after 'end'";
    } else if (!header) {
      header = text == "mco 1";
      if (header) continue;
      message = "not an object module";
    } else if (text == "end") {
      ended = true;
      continue;
    } else if (reader.Line(text, message)) {
      continue;
    }
    error = path + ":" + std::to_string(number) + ": " + message;
    return false;
  }
  if (ended) return true;
  // A module cut short (a partial copy) ends without its "end" line: the
  // line named is the one after its last.
  error = header ? path + ":" + std::to_string(number) + ": missing 'end'"
                 : path + ": not an object module";
  return false;
}

// Opens the module at `path` only when it is a regular file: a device or a
// pipe could be read forever. Null when it cannot be opened.
std::FILE* OpenModule(const std::string& path) {
  const int fd = pelmora::OpenRegularFile(path);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "r");
  if (!file) close(fd);
  return file;
}

ByteSource FileBytes(std::FILE* file) {
  return [file] { return std::getc(file); };
}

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

std::string McoDataFilePath(const std::string& modulePath, const std::string& name) {
  return name.empty() || name[0] == '/' ? name : FolderOf(modulePath) + name;
}

bool ReadMcoModule(const std::string& path, McoModule& module, std::string& error,
                   DataBudget& budget) {
  std::FILE* file = OpenModule(path);
  if (!file) {
    module = McoModule{};
    module.path = path;
    error = "cannot open module '" + path + "'";
    return false;
  }
  const bool read = ParseMcoLines(FileBytes(file), path, module, error, &budget);
  std::fclose(file);
  return read;
}

bool ParseMcoModule(const std::string& contents, const std::string& path, McoModule& module,
                    std::string& error) {
  size_t at = 0;
  const ByteSource next = [&] {
    return at < contents.size() ? static_cast<unsigned char>(contents[at++]) : EOF;
  };
  DataBudget budget;
  return ParseMcoLines(next, path, module, error, &budget);
}

McoModule McoOutline(const std::string& path) {
  McoModule module;
  std::string error;
  if (std::FILE* file = OpenModule(path)) {
    ParseMcoLines(FileBytes(file), path, module, error, nullptr);
    std::fclose(file);
  }
  return module;
}

}  // namespace sonaveth
