// A child program for the runner tests. Acts on its arguments in order:
//   --out TEXT   writes TEXT to standard output (\r \n \0 \\ decoded)
//   --err TEXT   the same on standard error
//   --args       prints every argument and then "cwd=<working folder>", one a line
//   --stdin      prints "stdin=<bytes read>" (0 when standard input is empty)
//   --exit N     ends with exit code N
//   --fill N     writes N bytes "x" (no line end) to standard output
//   --pid FILE   writes its process id and a line end to FILE
//   --close      closes standard output and standard error
//   --sleep MS   sleeps MS milliseconds
//   --ticks      writes "tick" lines to standard output every 50 ms, for ever
//   --tally FILE after each tick written, FILE holds the number written so far
// Under any other name than its own it behaves as with --args (so it can stand
// in for a toolkit program).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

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

static void WriteTally(const char* path, long count) {
  if (!path) return;
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  WriteAll(fd, std::to_string(count) + "\n");
  close(fd);
}

int main(int argc, char** argv) {
  const char* tally = nullptr;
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
    else if (arg == "--fill" && i + 1 < argc)
      WriteAll(1, std::string(std::strtoull(argv[++i], nullptr, 10), 'x'));
    else if (arg == "--pid" && i + 1 < argc) {
      int fd = open(argv[++i], O_WRONLY | O_CREAT | O_TRUNC, 0644);
      WriteAll(fd, std::to_string(getpid()) + "\n");
      close(fd);
    } else if (arg == "--close") {
      close(1);
      close(2);
    } else if (arg == "--sleep" && i + 1 < argc)
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[++i])));
    else if (arg == "--tally" && i + 1 < argc)
      tally = argv[++i];
    else if (arg == "--ticks")
      for (long count = 1;; ++count) {
        WriteAll(1, "tick\n");
        WriteTally(tally, count);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
  }
  return 0;
}
