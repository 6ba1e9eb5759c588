// tokdump: prints the tokens of a source file, one a line, for tests of the
// scanner (format in tokdump.h).
//
//   tokdump FILE      every token the scanner delivers, line markers included
//   tokdump -p FILE   the tokens as the parser reads them: line markers applied
#include "compiler/tools/tokdump.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "compiler/parser.h"

namespace {

void Write(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

std::string ParseAll(const std::wstring& name) {
  Keelo::Parser parser;
  parser.scanner = new Keelo::Scanner(name.c_str());
  tokdump::Listing listing;
  std::string end;
  try {
    parser.BeginParse();
    for (;;) {
      listing.Add(parser.lookahead);
      if (parser.lookahead->kind == Keelo::tkEOF) break;
      parser.Get();
    }
  } catch (Keelo::ErrorException code) {
    end = "thrown " + std::to_string(static_cast<int>(code)) + "\n";
  } catch (int code) { end = "thrown " + std::to_string(code) + "\n"; }
  parser.ReleaseScanner();
  return listing.Text() + end;
}

}  // namespace

int main(int argc, char** argv) {
  bool parsed = argc == 3 && std::strcmp(argv[1], "-p") == 0;
  if (argc != 2 && !parsed) {
    std::fprintf(stderr, "usage: tokdump [-p] FILE\n");
    return 2;
  }
  std::wstring name = pelmora::WidenAnsi(argv[argc - 1]);
  Write(parsed ? ParseAll(name) : tokdump::ScanAll(name));
  return 0;
}
