#include "preprocessor/preprocessor_program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/process.h"
#include "preprocessor/text_hash.h"

namespace embrith {

namespace {

// A record longer than this names no program.
constexpr size_t kLongestRecord = 8192;

// A program that may be started directly: a full path to an executable
// regular file that belongs to the system or to the user and that nobody
// else may write.
bool IsTrustedProgram(const std::string& path) {
  struct stat info;
  return !path.empty() && path[0] == '/' && stat(path.c_str(), &info) == 0 &&
         S_ISREG(info.st_mode) && (info.st_uid == 0 || info.st_uid == geteuid()) &&
         (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 && access(path.c_str(), X_OK) == 0;
}

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(name) + "=" + value : std::string();
}

// The program a record names: the record holds the program's identity
// (FileIdentity) as it was when cpp named it, so that a record the cache
// did not write, or one whose program has changed since, names none.
std::string RecordedProgram(const std::string& record) {
  const size_t end = record.rfind('|');
  if (end == std::string::npos) return "";
  const std::string path = record.substr(0, end);
  return IsTrustedProgram(path) && FileIdentity(path) == record ? path : "";
}

// cpp's answer to where its cc1 is, without the line end.
std::string AskForCc1(const std::string& cpp) {
  std::string answer = CaptureOutput({cpp, "-print-prog-name=cc1"});
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
  return answer;
}

}  // namespace

std::string FileIdentity(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return "";
  return path + "|" + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" +
         std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
         std::to_string(info.st_mtim.tv_nsec) + ":" + std::to_string(info.st_ctim.tv_sec) + "." +
         std::to_string(info.st_ctim.tv_nsec);
}

FoundPreprocessor FindPreprocessor(const pelmora::UserFolder& cacheFolder) {
  FoundPreprocessor plain;
  std::string cpp = pelmora::FindProgramInPath("cpp");
  std::string cppIdentity = FileIdentity(cpp);
  if (!cacheFolder.IsOpen() || cppIdentity.empty()) return plain;
  std::string record =
      kProgramRecordPrefix + TextHash(cppIdentity + "\n" + EnvironmentValue("GCC_EXEC_PREFIX") +
                                      "\n" + EnvironmentValue("COMPILER_PATH"));
  std::string recorded, cc1;
  if (cacheFolder.ReadFile(record, kLongestRecord, recorded)) cc1 = RecordedProgram(recorded);
  if (cc1.empty()) {
    cc1 = AskForCc1(cpp);
    if (!IsTrustedProgram(cc1)) return plain;
    recorded = FileIdentity(cc1);
    cacheFolder.ReplaceFile(record, recorded);
  }
  return FoundPreprocessor{{cc1, true}, recorded, record};
}

void ForgetProgram(const pelmora::UserFolder& cacheFolder, const FoundPreprocessor& found) {
  if (cacheFolder.IsOpen() && !found.record.empty())
    unlinkat(cacheFolder.Descriptor(), found.record.c_str(), 0);
}

}  // namespace embrith
