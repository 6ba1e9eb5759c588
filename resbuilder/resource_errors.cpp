/*
 * Builds the numbered error messages and prints them on standard error. Both reporting functions
 * end in PrintResourceError, which adds the head and returns the negated number, so a caller can
 * report and return in one statement. ReportResourceError takes its text from the table, while
 * ReportOutputFailure composes its own in order to add the system's reason.
 */
#include "resbuilder/resource_errors.h"

#include <cstdio>
#include <cstring>

#include "platform/user_files.h"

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
// Follows the table's size, so a message added at the end is accepted without another change.
constexpr int kMessageCount = sizeof kMessages / sizeof kMessages[0];

// Replaces each "%s" with the next argument (an empty text when they run out).
std::string FillFields(const char* format, const std::vector<std::string>& arguments) {
  std::string out;
  size_t next = 0;
  for (const char* p = format; *p; ++p) {
    // Reading p[1] stays within the text: after a final '%' it is the terminating zero. Arguments
    // are copied as they are, so a "%s" inside a path is not filled in.
    if (p[0] == '%' && p[1] == 's') {
      if (next < arguments.size()) out += arguments[next++];
      // Skips the '%'; the loop's own step skips the 's'.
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

namespace {

constexpr int kCannotCreateOutput = 6;

// Prints the message of that number with the head and returns minus the number.
int PrintResourceError(int number, const std::string& text) {
  // Room for the widest int: 17 characters before the number, up to 11 for it, 4 after it and the
  // zero make 33. Number 6 prints as R006.
  char head[48];
  std::snprintf(head, sizeof head, "resource: error R%03d -- ", number);
  const std::string line = head + text;
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return -number;
}

}  // namespace

int ReportResourceError(int number, const std::vector<std::string>& arguments) {
  return PrintResourceError(number, ResourceErrorText(number, arguments));
}

int ReportOutputFailure(const std::string& path, int error) {
  const char* what = pelmora::IsWriteFailure(error) ? "write" : "create";
  return PrintResourceError(kCannotCreateOutput, std::string("cannot ") + what + " output file (" +
                                                     path + "): " + std::strerror(error) + "\n");
}

}  // namespace gastrel
