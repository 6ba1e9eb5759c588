/*
 * Points descriptor 2 at a file and later restores it from a saved duplicate.
 */
#include "test_support/stderr_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "test_support/child_process.h"

namespace pelmora::test {

StderrCapture::StderrCapture(const std::string& file) : m_file(file) {
  // Text buffered earlier must reach the old destination, not the file.
  std::fflush(stderr);
  m_saved = dup(2);
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    dup2(fd, 2);
    close(fd);
  }
}

StderrCapture::~StderrCapture() { Finish(); }

std::string StderrCapture::Finish() {
  if (m_saved >= 0) {
    std::fflush(stderr);
    dup2(m_saved, 2);
    close(m_saved);
    // Makes a second call, such as the destructor's, skip the restoring.
    m_saved = -1;
  }
  return ReadWholeFile(m_file);
}

}  // namespace pelmora::test
