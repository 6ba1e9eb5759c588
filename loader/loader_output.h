// The loader's numbered error messages and its progress output.
#pragma once

#include <cstdarg>

namespace quarlet {

enum LoaderError {
  kLoaderOk = 0,
  kLoaderUnknownArgument = 1,
  kLoaderUnexpectedOption = 2,
  kLoaderMissingOption = 3,
  kLoaderBadResponseFile = 4,
  kLoaderCannotOpenInput = 5,
  kLoaderBadFormat = 6,
  kLoaderBadChecksum = 7,
  kLoaderOutOfMemory = 8,
  kLoaderSegmentBoundary = 9,
  kLoaderCannotOpenDevice = 10,
  kLoaderNoBootloader = 11,
  kLoaderHighSpeedFailed = 12,
  kLoaderUnknownDevice = 13,
  kLoaderUnknownFlash = 14,
  kLoaderEraseFailed = 15,
  kLoaderProgramFailed = 16,
  kLoaderVerifyFailed = 17,
  kLoaderVersionMismatch = 18,
};

// Prints the message of `code` filled with the arguments to standard error
// and returns the code (the exit code of the run).
int ReportLoaderError(int code, ...);

// Prints progress text to standard output and flushes it at once, so that a
// parent reading through a pipe sees it as it comes.
void PrintProgress(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace quarlet
