#include "preprocessor/cpp_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace embrith {

namespace {

// A path that cpp must not read as an option.
std::string AsFileArgument(const std::string& path) {
  return !path.empty() && path[0] == '-' ? "./" + path : path;
}

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The environment with cpp's messages in English, so that errors can be told
// from warnings; the character type of the locale stays as it was.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (StartsWith(*e, "LC_ALL="))
      env.push_back(std::string("LC_CTYPE=") + (*e + 7));
    else if (!StartsWith(*e, "LC_MESSAGES=") && !StartsWith(*e, "LANGUAGE="))
      env.push_back(*e);
  }
  env.push_back("LC_MESSAGES=C");
  return env;
}

std::vector<char*> PointerVector(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  return pointers;
}

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// Copies the child's standard error to ours and counts its error lines.
CppResult RelayDiagnostics(int fd) {
  CppResult result;
  result.silent = true;
  std::string line;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.silent = false;
    WriteAll(STDERR_FILENO, buffer, static_cast<size_t>(n));
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] != '\n') {
        line.push_back(buffer[i]);
        continue;
      }
      result.errors += CountsAsError(line);
      line.clear();
    }
  }
  result.errors += CountsAsError(line);
  return result;
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return text;
    text.append(buffer, static_cast<size_t>(n));
  }
}


int WaitForExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts the program with its descriptor `childFd` on a new pipe, whose
// reading end comes back in `readFd`. The process id, or -1 after a message.
pid_t StartWithPipe(const std::vector<std::string>& args, int childFd, int& readFd) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "preprocessor: cannot create a pipe: %s\n", std::strerror(errno));
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], childFd);
  std::vector<std::string> argTexts = args, envTexts = ChildEnvironment();
  std::vector<char*> argv = PointerVector(argTexts), envp = PointerVector(envTexts);
  pid_t pid = 0;
  int spawnError = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (spawnError != 0) {
    close(pipeFds[0]);
    std::fprintf(stderr, "preprocessor: cannot run %s: %s\n", argv[0], std::strerror(spawnError));
    return -1;
  }
  readFd = pipeFds[0];
  return pid;
}

}  // namespace

int CountsAsError(const std::string& diagnosticLine) {
  return diagnosticLine.find(": error: ") != std::string::npos ||
                 diagnosticLine.find(": fatal error: ") != std::string::npos
             ? 1
             : 0;
}

std::vector<std::string> CppArguments(const PreprocessorProgram& program,
                                      const CppSettings& settings, const std::string& input,
                                      const std::string& output) {
  std::vector<std::string> args = {program.path};
  if (program.direct)
    args.insert(args.end(), {"-E", "-quiet"});
  else
    args.insert(args.end(), {"-x", "c"});
  args.insert(args.end(),
              {"-nostdinc", "-undef", "-fdiagnostics-color=never", "-fno-diagnostics-show-caret"});
  for (const auto& folder : settings.includes) args.insert(args.end(), {"-I", folder});
  for (const auto& folder : settings.systemIncludes) args.insert(args.end(), {"-isystem", folder});
  for (const auto& header : settings.forcedHeaders) args.insert(args.end(), {"-include", header});
  for (const auto& [option, text] : settings.macros) args.insert(args.end(), {option, text});
  args.insert(args.end(), {AsFileArgument(input), "-o", output});
  return args;
}

CppResult RunCpp(const std::vector<std::string>& args) {
  int readFd = -1;
  pid_t pid = StartWithPipe(args, STDERR_FILENO, readFd);
  if (pid < 0) return CppResult{1, false};
  CppResult result = RelayDiagnostics(readFd);
  close(readFd);
  int exitCode = WaitForExit(pid);
  if (exitCode != 0 && result.errors == 0) result.errors = 1;
  return result;
}

std::string CaptureOutput(const std::vector<std::string>& args) {
  int readFd = -1;
  pid_t pid = StartWithPipe(args, STDOUT_FILENO, readFd);
  if (pid < 0) return "";
  std::string text = ReadAll(readFd);
  close(readFd);
  return WaitForExit(pid) == 0 ? text : "";
}

}  // namespace embrith
