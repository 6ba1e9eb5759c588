#include "resbuilder/resource_errors.h"

#include <cstdio>

namespace gastrel {
namespace {

// ResourceErrorTable: message n is entry n - 1.
const char* const kMessages[] = {
    "cannot find Sonaveth installation\n",     "input specified incorrectly\n",
    "input already specified (%s),(%s)\n",     "unsupported input file type (%s)\n",
    "cannot open input file (%s)\n",           "cannot create output file (%s)\n",
    "cannot update output file (%s)\n",        "cannot open output file (%s)\n",
    "cannot read output file (%s)\n",          "invalid data in output file (%s)\n",
    "unexpected format in output file (%s)\n", "invalid checksum in output file (%s)\n",
    "out of data memory in file (%s)\n",
};
constexpr int kMessageCount = sizeof kMessages / sizeof kMessages[0];

// Replaces each "%s" with the next argument (an empty text when they run out).
std::string FillFields(const char* format, const std::vector<std::string>& arguments) {
  std::string out;
  size_t next = 0;
  for (const char* p = format; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      if (next < arguments.size()) out += arguments[next++];
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

}  // namespace

std::string ResourceErrorText(int number, const std::vector<std::string>& arguments) {
  if (number < 1 || number > kMessageCount) return "unknown";
  return FillFields(kMessages[number - 1], arguments);
}

int ReportResourceError(int number, const std::vector<std::string>& arguments) {
  char head[48];
  std::snprintf(head, sizeof head, "resource: error R%03d -- ", number);
  const std::string line = head + ResourceErrorText(number, arguments);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return -number;
}

}  // namespace gastrel
