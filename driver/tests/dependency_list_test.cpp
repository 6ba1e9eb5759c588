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
// comes back exactly from the list and from a response file, also when its
// lines end in CR LF. A name the driver would read as an option, a response
// file, a pattern or several words is written in the literal form.
TEST(DependencyList, NamesOfAnyBytesComeBack) {
  ScratchFolder dir;
  struct Case {
    std::string name;
    std::string line;  // as the list holds it
  } const cases[] = {
      {"src/main.c", "src/main.c\n"},
      {"/kit/include/sys/vm_stdinc.h", "/kit/include/sys/vm_stdinc.h\n"},
      {"sp ace/b.h", "\"sp ace/b.h\"\n"},
      {"tab\tb.h", "\"tab\tb.h\"\n"},
      {"q\vq.h", "\"q\vq.h\"\n"},
      {"q\fq.h", "\"q\fq.h\"\n"},
      {"q\rq.h", "\"q\rq.h\"\n"},
      {"\"q.h", "\"\"q.h\"\n"},
      {"q\"x.h", "q\"x.h\n"},
      {"a\\b \"c", "\"a\\b \"c\"\n"},
      {"end \"", "\"end \"\"\n"},
      {"q\" q.h", "\"q\\\" q.h\" \n"},
      {"q\nq.h", "\"q\\nq.h\" \n"},
      {"\\n\"\tx", "\"\\\\n\\\"\tx\" \n"},
      {"-x.h", "\"-x.h\" \n"},
      {"@a", "\"@a\" \n"},
      {"q*.h", "\"q*.h\" \n"},
      {"q?.h", "\"q?.h\" \n"},
      {"[ab].h", "\"[ab].h\" \n"},
      {"-a b.h", "\"-a b.h\" \n"},
      {"q\" -L notes.txt \"r.h", "\"q\\\" -L notes.txt \\\"r.h\" \n"},
      {"x\r", "\"x\r\"\n"},
  };
  Names all;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string text = embrith::DependencyListText({c.name});
    EXPECT_EQ(text, c.line);
    EXPECT_EQ(embrith::DependencyListNames(text), Names{c.name});
    EXPECT_EQ(ResponseWords(dir, text), Names{c.name});
    all.push_back(c.name);
  }
  const std::string text = embrith::DependencyListText(all);
  EXPECT_EQ(embrith::DependencyListNames(text), all);
  EXPECT_EQ(ResponseWords(dir, text), all);
  std::string crlf;  // no name's bytes hold a line feed: its lines end there
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(embrith::DependencyListNames(crlf), all);
  EXPECT_EQ(ResponseWords(dir, crlf), all);
  dir.Write("deps.txt", text);
  EXPECT_EQ(driver::DependencyListFiles(dir / "deps.txt"), all);
  EXPECT_EQ(driver::DependencyListFiles(dir / "missing.txt"), Names{});
}

}  // namespace
