// A failed check of the class library inside the program is logged, and the
// program goes on without a box to answer.
#include <string>

#include <gtest/gtest.h>
#include <wx/menu.h>

#include "ide/app/tests/window_test_support.h"
#include "test_support/scratch_folder.h"
#include "test_support/stderr_capture.h"

namespace obrenta::testing {
namespace {

TEST(ClassLibraryChecks, AFailedCheckIsLoggedAndTheProgramGoesOn) {
  pelmora::test::ScratchFolder folder;
  pelmora::test::StderrCapture capture(folder / "stderr.txt");
  wxMenu menu;
  menu.Append(1, "plain");
  menu.Check(1, true);  // a plain item cannot be checked: the check fails
  menu.Check(1, true);  // and fails again the same way
  std::string log = capture.Finish();
  const std::string line = "Obrenta: a check of the class library failed at ";
  size_t first = log.find(line);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find(line, first + 1), std::string::npos) << log;
  EXPECT_NE(log.find("can't check this item"), std::string::npos) << log;
}

}  // namespace
}  // namespace obrenta::testing
