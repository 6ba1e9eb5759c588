// Standard error sent to a file while an object lives, for tests of code
// that prints its diagnostics there.
#pragma once

#include <string>

namespace pelmora::test {

class StderrCapture {
 public:
  // From now on, standard error writes the file, made new or emptied.
  explicit StderrCapture(const std::string& file);
  // Gives standard error back (once).
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Gives standard error back and returns what was written to it.
  std::string Finish();

 private:
  std::string m_file;
  int m_saved = -1;
};

}  // namespace pelmora::test
