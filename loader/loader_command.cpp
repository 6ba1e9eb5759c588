/*
 * Turns a command line into one finished download. ParseArguments expands response files and fills
 * a LoaderArguments, then RunLoader reads the HEX file into an image and passes it on together
 * with the port text. A step that fails has already printed its message, so its nonzero code goes
 * straight up as the exit code. The HEX file is read in full before the port is opened, so a
 * damaged file is refused without touching the module.
 */
#include "loader/loader_command.h"

#include <cstdio>
#include <new>
#include <string>

#include "driver/option_parser.h"
#include "driver/response_file.h"
#include "loader/download.h"
#include "loader/hex_reader.h"
#include "loader/loader_output.h"

namespace quarlet {

namespace {

enum LoaderOption { kOptPort = 1, kOptHexFile = 2 };

const driver::OptionEntry LoaderOptionTable[] = {
    {kOptPort, "-p", driver::OptionArgKind::Separate},
    {kOptHexFile, "-c", driver::OptionArgKind::Separate},
    {-1, nullptr, driver::OptionArgKind::None},
};

const char kUsage[] =
    "Arguments: -p <out-port> -c <hex-file>\n\n"
    "Where:\n"
    "\t<out-port>\tis the device name of connected serial port\n"
    "\t\t\tor the handle number of an open serial device\n\n"
    "\t<hex-file>\tis the file name of user program to download\n\n";

struct LoaderArguments {
  std::string port;
  std::string hexFile;
  bool haveHexFile = false;
};

// 0, or the reported code 1 to 4.
int ParseArguments(int argc, char** argv, LoaderArguments& arguments) {
  driver::ArgumentList list;
  int bad = driver::ExpandResponseFiles(argc, argv, list);
  // A result of 0 or more is the index of the argument that failed; the + 1 leaves its first
  // character out of the message.
  if (bad >= 0) return ReportLoaderError(kLoaderBadResponseFile, argv[bad] + 1);
  driver::COptionParser parser;
  // Paths here begin with "/" (device paths, absolute file names): only "-"
  // starts an option.
  parser.Init(list.Count(), list.Vector(), LoaderOptionTable,
              driver::kOptExactOnly | driver::kOptShortArgs | driver::kOptNoSlash);
  parser.SetLiteralWords(&list.literal);
  while (parser.Next()) {
    if (parser.Error() != 0) return ReportLoaderError(kLoaderUnknownArgument, parser.Text());
    if (parser.Id() == kOptPort) {
      arguments.port = parser.Argument();
    } else if (parser.Id() == kOptHexFile) {
      // A second -c is refused, while a repeated -p overwrites the earlier one: "-p a -p b" uses
      // b.
      if (arguments.haveHexFile) return ReportLoaderError(kLoaderUnexpectedOption, parser.Text());
      arguments.hexFile = parser.Argument();
      arguments.haveHexFile = true;
    }
  }
  if (!arguments.haveHexFile || arguments.port.empty())
    return ReportLoaderError(kLoaderMissingOption);
  return 0;
}

}  // namespace

int RunLoader(int argc, char** argv) {
  if (argc <= 1) {
    std::fputs(kUsage, stdout);
    std::fflush(stdout);
    return 0;
  }
  LoaderArguments arguments;
  if (int result = ParseArguments(argc, argv, arguments)) return result;
  try {
    // Constructing the image allocates the whole flash size, which is why it stands inside the try
    // block.
    FlashImage image;
    if (int result = ReadHexFile(arguments.hexFile.c_str(), image)) return result;
    return DownloadUserProgram(arguments.port, image);
  } catch (const std::bad_alloc&) {
    std::fputs("Error: not enough memory for the flash image\n", stderr);
    return kLoaderOutOfMemory;
  }
}

}  // namespace quarlet
