/* A library that the driver's tests load into Keelo (LD_PRELOAD) to show it
 * a file system, a signal or a child that the test machine does not have.
 * What it does is set by the environment of the program it is loaded into:
 *
 *   KEELO_SHIM_NO_LINKS=1          link() and linkat() fail with EPERM, and a
 *                                  rename with flags (exchanging two names,
 *                                  not replacing) with EINVAL: a file system
 *                                  without hard links, such as FAT.
 *   KEELO_SHIM_NO_FALLOCATE=1      fallocate() fails with EOPNOTSUPP, as on
 *                                  NFSv3, and posix_fallocate() sets room
 *                                  aside by hand as the C library then does.
 *   KEELO_SHIM_SIGNAL_AT_PLACING=N the first rename out of a build's private
 *                                  folder raises signal N first.
 *   KEELO_SHIM_FAIL_PLACING=K      the K-th rename out of a build's private
 *                                  folder fails with EIO.
 *   KEELO_SHIM_KILL_AFTER_ASIDE=1  the first file moved aside into a build's
 *                                  private folder kills the build at once
 *                                  (SIGKILL), as a kill that comes then.
 *   KEELO_SHIM_CHILD_IGNORES=1     a program other than Keelo ignores SIGINT
 *                                  and SIGTERM: a child that a passed-on
 *                                  signal does not end.
 *   KEELO_SHIM_FULL_AT=TEXT        a write() or writev() into a file whose
 *                                  path holds TEXT fails with ENOSPC: a disk
 *                                  that is full where those files are.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/uio.h>
#include <unistd.h>

static int Setting(const char* name) {
  const char* value = getenv(name);
  return value ? atoi(value) : 0;
}

static void* Next(const char* name) { return dlsym(RTLD_NEXT, name); }

__attribute__((constructor)) static void IgnoreSignalsInChildren(void) {
  if (!Setting("KEELO_SHIM_CHILD_IGNORES") || strcmp(program_invocation_short_name, "Keelo") == 0)
    return;
  signal(SIGINT, SIG_IGN);
  signal(SIGTERM, SIG_IGN);
}

/* The path of the file open as `fd`, in `path`; NULL when unknown. */
static const char* PathOf(int fd, char* path, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, size - 1);
  if (n <= 0) return NULL;
  path[n] = 0;
  return path;
}

/* The last name of the folder open as `fd`, in `path`; NULL when unknown. */
static const char* FolderName(int fd, char* path, size_t size) {
  if (!PathOf(fd, path, size)) return NULL;
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : NULL;
}

/* Whether the folder open as `fd` is one of a build's private folders. */
static int IsPrivateFolder(int fd) {
  char path[4096];
  const char* name = FolderName(fd, path, sizeof path);
  return name && strncmp(name, ".keelo-", 7) == 0;
}

/* Called before a rename: 0 to go on, -1 (errno set) for a failure. */
static int BeforeRename(int from, int to, unsigned flags) {
  static int placings = 0;
  if (flags != 0 && Setting("KEELO_SHIM_NO_LINKS")) {
    errno = EINVAL;
    return -1;
  }
  if (from == to || !IsPrivateFolder(from) || IsPrivateFolder(to)) return 0;
  ++placings;
  int signal = Setting("KEELO_SHIM_SIGNAL_AT_PLACING");
  if (signal && placings == 1) raise(signal);
  if (Setting("KEELO_SHIM_FAIL_PLACING") == placings) {
    errno = EIO;
    return -1;
  }
  return 0;
}

int renameat2(int from, const char* old, int to, const char* new, unsigned flags) {
  if (BeforeRename(from, to, flags) != 0) return -1;
  int (*real)(int, const char*, int, const char*, unsigned) = Next("renameat2");
  return real(from, old, to, new, flags);
}

/* Whether the folder open as `fd` is the folder for replaced files in a
 * build's private folder. */
static int IsAsideFolder(int fd) {
  char path[4096];
  const char* name = FolderName(fd, path, sizeof path);
  return name && strcmp(name, "aside") == 0;
}

int renameat(int from, const char* old, int to, const char* new) {
  if (BeforeRename(from, to, 0) != 0) return -1;
  int (*real)(int, const char*, int, const char*) = Next("renameat");
  const int result = real(from, old, to, new);
  if (result == 0 && Setting("KEELO_SHIM_KILL_AFTER_ASIDE") && IsAsideFolder(to)) raise(SIGKILL);
  return result;
}

int link(const char* from, const char* to) {
  if (Setting("KEELO_SHIM_NO_LINKS")) {
    errno = EPERM;
    return -1;
  }
  int (*real)(const char*, const char*) = Next("link");
  return real(from, to);
}

int linkat(int fromAt, const char* from, int toAt, const char* to, int flags) {
  if (Setting("KEELO_SHIM_NO_LINKS")) {
    errno = EPERM;
    return -1;
  }
  int (*real)(int, const char*, int, const char*, int) = Next("linkat");
  return real(fromAt, from, toAt, to, flags);
}

int fallocate(int fd, int mode, off_t offset, off_t length) {
  if (Setting("KEELO_SHIM_NO_FALLOCATE")) {
    errno = EOPNOTSUPP;
    return -1;
  }
  int (*real)(int, int, off_t, off_t) = Next("fallocate");
  return real(fd, mode, offset, length);
}

/* Without fallocate the C library sets room aside by hand: it reads a byte
 * of each block and writes a zero where there is none; a descriptor opened
 * for writing only cannot do that. */
int posix_fallocate(int fd, off_t offset, off_t length) {
  if (Setting("KEELO_SHIM_NO_FALLOCATE")) {
    for (off_t at = offset; at < offset + length; at += 4096) {
      char byte;
      ssize_t n = pread(fd, &byte, 1, at);
      if (n < 0) return errno;
      if ((n == 0 || byte == 0) && pwrite(fd, "", 1, at) != 1) return errno;
    }
    return 0;
  }
  int (*real)(int, off_t, off_t) = Next("posix_fallocate");
  return real(fd, offset, length);
}

/* Whether the file open as `fd` has a path that holds `text`. */
static int PathHolds(int fd, const char* text) {
  char path[4096];
  return PathOf(fd, path, sizeof path) && strstr(path, text) != NULL;
}

/* Whether a write into `fd` finds the disk full. */
static int DiskIsFull(int fd) {
  const char* full = getenv("KEELO_SHIM_FULL_AT");
  if (!full || !*full || fd <= 2 || !PathHolds(fd, full)) return 0;
  errno = ENOSPC;
  return 1;
}

ssize_t write(int fd, const void* bytes, size_t count) {
  if (DiskIsFull(fd)) return -1;
  ssize_t (*real)(int, const void*, size_t) = Next("write");
  return real(fd, bytes, count);
}

ssize_t writev(int fd, const struct iovec* pieces, int count) {
  if (DiskIsFull(fd)) return -1;
  ssize_t (*real)(int, const struct iovec*, int) = Next("writev");
  return real(fd, pieces, count);
}
