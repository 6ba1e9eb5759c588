// The preprocessor's dependency list, as the driver reads it back.
#include "preprocessor/dependency_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/build_files.h"
#include "driver/response_file.h"
#include "scratch_folder.h"

namespace {

using Names = std::vector<std::string>;

// The words a response file of the text gives.
Names ResponseWords(const ScratchFolder& dir, const std::string& text) {
  std::string argument = "@" + dir.Write("list.rsp", text);
  char* argv[] = {argument.data()};
  driver::ArgumentList list;
  if (driver::ExpandResponseFiles(1, argv, list) >= 0) return {"cannot be read"};
  return Names(list.args.begin(), list.args.end());
}

// Ordinary names are written as they always were; every name, of any bytes,
// comes back exactly from the list, and also from a response file wherever
// one can carry it.
TEST(DependencyList, NamesOfAnyBytesComeBack) {
  ScratchFolder dir;
  struct Case {
    std::string name;
    std::string line;   // as the list holds it
    bool responseFile;  // a response file reads the line back as the name
  } const cases[] = {
      {"src/main.c", "src/main.c\n", true},
      {"/kit/include/sys/vm_stdinc.h", "/kit/include/sys/vm_stdinc.h\n", true},
      {"sp ace/b.h", "\"sp ace/b.h\"\n", true},
      {"tab\tb.h", "\"tab\tb.h\"\n", true},
      {"q\vq.h", "\"q\vq.h\"\n", true},
      {"q\fq.h", "\"q\fq.h\"\n", true},
      {"q\rq.h", "\"q\rq.h\"\n", true},
      {"\"q.h", "\"\"q.h\"\n", true},
      {"q\"x.h", "q\"x.h\n", true},
      {"a\\b \"c", "\"a\\b \"c\"\n", true},
      {"end \"", "\"end \"\"\n", true},
      {"q\" q.h", "\"q\\\" q.h\" \n", false},
      {"q\nq.h", "\"q\\nq.h\" \n", false},
      {"\\n\"\tx", "\"\\\\n\\\"\tx\" \n", false},
  };
  Names all;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string text = embrith::DependencyListText({c.name});
    EXPECT_EQ(text, c.line);
    EXPECT_EQ(embrith::DependencyListNames(text), Names{c.name});
    if (c.responseFile) { EXPECT_EQ(ResponseWords(dir, text), Names{c.name}); }
    all.push_back(c.name);
  }
  EXPECT_EQ(embrith::DependencyListNames(embrith::DependencyListText(all)), all);
  dir.Write("deps.txt", embrith::DependencyListText(all));
  EXPECT_EQ(driver::DependencyListFiles(dir / "deps.txt"), all);
  EXPECT_EQ(driver::DependencyListFiles(dir / "missing.txt"), Names{});
}

}  // namespace
