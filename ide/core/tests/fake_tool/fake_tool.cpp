// A child program for the runner tests. Acts on its arguments in order:
//   --out TEXT   writes TEXT to standard output (\r \n \0 \\ decoded)
//   --err TEXT   the same on standard error
//   --args       prints every argument and then "cwd=<working folder>", one a line
//   --stdin      prints "stdin=<bytes read>" (0 when standard input is empty)
//   --exit N     ends with exit code N
// Under any other name than its own it behaves as with --args (so it can stand
// in for a toolkit program).
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

static void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

static std::string Decode(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == '\\' && p[1]) {
      ++p;
      out += *p == 'r' ? '\r' : *p == 'n' ? '\n' : *p == '0' ? '\0' : *p;
    } else {
      out += *p;
    }
  }
  return out;
}

static void PrintArgs(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) WriteAll(1, std::string(argv[i]) + "\n");
  char cwd[4096];
  WriteAll(1, std::string("cwd=") + (getcwd(cwd, sizeof cwd) ? cwd : "?") + "\n");
}

int main(int argc, char** argv) {
  const char* self = std::strrchr(argv[0], '/');
  self = self ? self + 1 : argv[0];
  if (std::strcmp(self, "obrenta_fake_tool") != 0) {
    PrintArgs(argc, argv);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--out" && i + 1 < argc)
      WriteAll(1, Decode(argv[++i]));
    else if (arg == "--err" && i + 1 < argc)
      WriteAll(2, Decode(argv[++i]));
    else if (arg == "--args")
      PrintArgs(argc, argv);
    else if (arg == "--stdin") {
      char buffer[256];
      ssize_t n = read(0, buffer, sizeof buffer);
      WriteAll(1, "stdin=" + std::to_string(n < 0 ? -1 : n) + "\n");
    } else if (arg == "--exit" && i + 1 < argc)
      return std::atoi(argv[++i]);
  }
  return 0;
}
