#include "platform/path_names.h"

#include <gtest/gtest.h>

namespace {

// Only an extension of the last name changes: a dot in a folder, or one that
// begins the name, is part of the name.
TEST(PathNames, ChangeExtension) {
  struct Case {
    const char* path;
    const char* extension;
    const char* result;
  } const cases[] = {
      {"src/main.c", ".kobj", "src/main.kobj"},
      {"main", ".kobj", "main.kobj"},
      {"my.dir/main", ".i", "my.dir/main.i"},
      {"a.b.c", "", "a.b"},
      {"out.kobj", "", "out"},
      {".build", "", ".build"},
      {".build", ".bin", ".build.bin"},
      {".hello", ".i", ".hello.i"},
      {"src/.hello", ".i", "src/.hello.i"},
      {"my.dir/.hello", ".i", "my.dir/.hello.i"},
      {"src/.hello.c", ".i", "src/.hello.i"},
      {"/.x", ".bin", "/.x.bin"},
      {"a.", ".hex", "a.hex"},
      {"", ".i", ".i"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pelmora::ChangeExtension(c.path, c.extension), c.result) << c.path;
}

}  // namespace
