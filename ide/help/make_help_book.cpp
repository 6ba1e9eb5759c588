// Builds the pages of the IDE's help book: the hand-written pages with the
// tools' usage texts filled in, one page per group of library functions
// (signatures from sys/vm_stdinc.h, descriptions from library.txt), and the
// project, contents and index files that wxHtmlHelpController reads.
//
//   make_help_book HEADER LIBRARY PAGES OUT [NAME=USAGE-FILE]...
//
// Fails (exit 1, a message on standard error) when a function of the header
// has no description or a description names no function of the header.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Function {
  std::string name;
  std::string signature;  // the declaration without its attribute
  std::string binding;    // "SYSCALL 27" or "SYSOP 2"
};

// The functions keep the order of library.txt, which becomes their order on the section's page and
// in the contents tree.
struct Section {
  std::string id, title, introduction;
  std::vector<std::pair<std::string, std::string>> functions;  // name, description
};

// Level 0 is the outermost list of the contents; each further level is one list deeper.
struct ContentsEntry {
  int level;
  std::string title, target;
};

struct IndexEntry {
  std::string keyword, target;
};

// Being noreturn, it lets callers go on after a check without a return of their own.
[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "make_help_book: %s\n", message.c_str());
  std::exit(1);
}

// Binary mode leaves line ends as they are, so a line cut from this text may still end in "\r";
// Trim takes that off.
std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) Fail("cannot read " + path.string());
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  // The flush pushes buffered bytes out while the result can still be tested; an error in the
  // destructor would go unnoticed.
  if (!file.flush()) Fail("cannot write " + path.string());
}

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  // Blank text has no first character to cut from, so it must leave before the substr, which would
  // throw for npos.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Empty fields between bars are kept, but nothing follows a final bar: "a||b" gives three fields,
// "a|b|" gives two. The callers' checks on the number of fields depend on this.
std::vector<std::string> SplitBars(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '|');) fields.push_back(Trim(field));
  return fields;
}

// Works on one input character at a time, so the "&" of an inserted entity is not escaped again.
// Quotes are included because SitemapItem puts the result into attribute values.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Every declaration of the header that binds a function to its number.
std::map<std::string, Function> ReadHeader(const fs::path& path) {
  // The groups are the signature, the name, the kind and the number. "int Foo(int a)
  // __attribute__((native(27)));" gives "int Foo(int a)", "Foo" and the binding "SYSCALL 27";
  // builtin gives "SYSOP" instead. The pattern is tried on single lines, so a declaration has to
  // stand on one line and start in its first column.
  static const std::regex declaration(
      R"(^([^;/*#][^;]*?\b([A-Za-z_][A-Za-z0-9_]*)\s*\([^;]*\))\s*__attribute__\(\((native|builtin)\(([0-9a-fA-Fx]+)\)\)\);)");
  std::map<std::string, Function> functions;
  std::istringstream in(ReadFile(path));
  for (std::string line; std::getline(in, line);) {
    std::smatch match;
    if (!std::regex_search(line, match, declaration)) continue;
    std::string kind = match[3] == "native" ? "SYSCALL " : "SYSOP ";
    // If a name is declared twice, the later line replaces the earlier one.
    functions[match[2]] = {match[2], match[1], kind + match[4].str()};
  }
  if (functions.empty()) Fail("no library function found in " + path.string());
  return functions;
}

// A line "== id | title | introduction" opens a section, and "name | text" adds a function to the
// section opened last. Names are checked against the header as they are read, and the header
// against the collected names at the end, so both sets are equal on return.
std::vector<Section> ReadLibrary(const fs::path& path,
                                 const std::map<std::string, Function>& functions) {
  std::vector<Section> sections;
  std::set<std::string> described;
  std::istringstream in(ReadFile(path));
  for (std::string line; std::getline(in, line);) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("==", 0) == 0) {
      std::vector<std::string> fields = SplitBars(line.substr(2));
      if (fields.size() != 3) Fail("a section needs an id, a title and an introduction: " + line);
      sections.push_back({fields[0], fields[1], fields[2], {}});
      continue;
    }
    std::vector<std::string> fields = SplitBars(line);
    // A "|" inside a description makes a third field and ends the run here, as does a description
    // before the first section.
    if (fields.size() != 2 || sections.empty()) Fail("not a function description: " + line);
    if (!functions.count(fields[0])) Fail("the header declares no function " + fields[0]);
    if (!described.insert(fields[0]).second) Fail("described twice: " + fields[0]);
    sections.back().functions.emplace_back(fields[0], fields[1]);
  }
  // This is the reverse check: a function added to the header stops the build until it is
  // described.
  for (const auto& [name, function] : functions)
    if (!described.count(name)) Fail("no description of the library function " + name);
  return sections;
}

// Only the title is escaped. The body goes in as HTML, so callers escape whatever plain text they
// put into it.
std::string Page(const std::string& title, const std::string& body) {
  return "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; "
         "charset=utf-8\">\n<title>" +
         Escape(title) + "</title>\n</head>\n<body>\n" + body + "</body>\n</html>\n";
}

// The introduction and the descriptions are inserted without escaping and may therefore carry
// markup; a plain "<" or "&" in them must already be written as an entity. The title and the
// signature are plain text and are escaped.
std::string SectionPage(const Section& section, const std::map<std::string, Function>& functions) {
  std::string body =
      "<h1>" + Escape(section.title) + "</h1>\n<p>" + section.introduction + "</p>\n<p>";
  for (const auto& [name, text] : section.functions)
    body += "<a href=\"#" + name + "\">" + name + "</a> ";
  body += "</p>\n<p>Back to the <a href=\"library.html\">library functions</a>.</p>\n";
  for (const auto& [name, text] : section.functions) {
    // The lookup cannot throw, because ReadLibrary accepted only names found in this map.
    const Function& function = functions.at(name);
    // The anchor is the bare function name; main builds its contents and index targets as file,
    // "#" and the same name.
    body += "<hr>\n<a name=\"" + name + "\"></a>\n<h2>" + name + "</h2>\n<pre>" +
            Escape(function.signature) + ";</pre>\n<p>" + text + "</p>\n<p><font size=\"-1\">" +
            function.binding + "</font></p>\n";
  }
  return Page(section.title, body);
}

std::string LibraryOverview(const std::string& handWritten, const std::vector<Section>& sections) {
  std::string list = "<ul>\n";
  for (const Section& section : sections)
    list += "<li><a href=\"lib_" + section.id + ".html\">" + Escape(section.title) + "</a> (" +
            std::to_string(section.functions.size()) + " functions)</li>\n";
  list += "</ul>\n";
  std::string page = handWritten;
  size_t at = page.find("@SECTIONS@");
  if (at == std::string::npos) Fail("library.html has no @SECTIONS@");
  // 10 is the length of "@SECTIONS@", so the two must change together. Only the first occurrence
  // is replaced.
  return page.replace(at, 10, list);
}

// Replaces every @USAGE:NAME@ with the usage text the program printed.
std::string FillUsage(std::string page, const std::map<std::string, std::string>& usages) {
  static const std::regex placeholder("@USAGE:([A-Za-z]+)@");
  std::smatch match;
  // The match points into the page and becomes invalid once the page is changed, so each round
  // uses it before the replacement and then searches the new text.
  while (std::regex_search(page, match, placeholder)) {
    auto usage = usages.find(match[1]);
    if (usage == usages.end()) Fail("no usage text given for " + match[1].str());
    page.replace(match.position(0), match.length(0), "<pre>" + Escape(usage->second) + "</pre>");
  }
  return page;
}

// Index entries that a hand-written page declares: <!--index KEYWORD #anchor-->.
void CollectIndex(const std::string& file, const std::string& page,
                  std::vector<IndexEntry>& index) {
  static const std::regex entry("<!--index (.+?) #([^ ]*)-->");
  for (std::sregex_iterator it(page.begin(), page.end(), entry), end; it != end; ++it) {
    std::string anchor = (*it)[2];
    // In a.html, "<!--index print #out-->" gives the target "a.html#out", while a bare "#" gives
    // the page itself, "a.html".
    index.push_back({(*it)[1], anchor.empty() ? file : file + "#" + anchor});
  }
}

// The list item is left open, which HTML allows, so that a deeper list written after it by
// ContentsFile belongs to it.
std::string SitemapItem(const std::string& name, const std::string& target) {
  return "<li><object type=\"text/sitemap\">\n<param name=\"Name\" value=\"" + Escape(name) +
         "\">\n<param name=\"Local\" value=\"" + Escape(target) + "\">\n</object>\n";
}

// Lists are opened and closed by comparing each entry's level with the current one. Levels 0, 1,
// 2, 0 write an item, open a list for the second, another for the third, and close two before the
// fourth. The outermost list is level 0 and is closed by the final text.
std::string ContentsFile(const std::vector<ContentsEntry>& entries) {
  std::string text = "<html>\n<body>\n<ul>\n";
  int level = 0;
  for (const ContentsEntry& entry : entries) {
    for (; level < entry.level; ++level) text += "<ul>\n";
    for (; level > entry.level; --level) text += "</ul>\n";
    text += SitemapItem(entry.title, entry.target);
  }
  for (; level > 0; --level) text += "</ul>\n";
  return text + "</ul>\n</body>\n</html>\n";
}

// Takes a copy, so the caller's order is untouched. Keywords compare by byte value, which puts
// ASCII capitals before small letters; equal keywords stay in the order they were collected.
std::string IndexFile(std::vector<IndexEntry> index) {
  std::stable_sort(index.begin(), index.end(),
                   [](const IndexEntry& a, const IndexEntry& b) { return a.keyword < b.keyword; });
  std::string text = "<html>\n<body>\n<ul>\n";
  for (const IndexEntry& entry : index) text += SitemapItem(entry.keyword, entry.target);
  return text + "</ul>\n</body>\n</html>\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) Fail("usage: make_help_book HEADER LIBRARY PAGES OUT [NAME=USAGE-FILE]...");
  const fs::path pages = argv[3], out = argv[4];
  std::map<std::string, std::string> usages;
  for (int i = 5; i < argc; ++i) {
    std::string arg = argv[i];
    size_t equals = arg.find('=');
    if (equals == std::string::npos) Fail("not NAME=FILE: " + arg);
    // The cut is at the first "=", so the file path may contain further ones.
    usages[arg.substr(0, equals)] = ReadFile(arg.substr(equals + 1));
  }
  // The header and the library are read and checked before the output folder is created, so an
  // error in either leaves no partial book.
  std::map<std::string, Function> functions = ReadHeader(argv[1]);
  std::vector<Section> sections = ReadLibrary(argv[2], functions);
  fs::create_directories(out);

  std::vector<std::string> files;
  std::vector<ContentsEntry> contents;
  std::vector<IndexEntry> index;
  std::istringstream contentsList(ReadFile(pages / "contents.txt"));
  for (std::string line; std::getline(contentsList, line);) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields = SplitBars(line);
    if (fields.size() != 3) Fail("contents.txt: not LEVEL | TITLE | TARGET: " + line);
    contents.push_back({std::stoi(fields[0]), fields[1], fields[2]});
    // The library entry brings its generated subtree along: if it has level 1, the sections follow
    // at level 2 and their functions at level 3.
    if (fields[2] != "library.html") continue;
    // Copied, not referenced, since the push_back calls below may move the vector's elements.
    const int level = contents.back().level;
    for (const Section& section : sections) {
      contents.push_back({level + 1, section.title, "lib_" + section.id + ".html"});
      for (const auto& [name, text] : section.functions)
        contents.push_back({level + 2, name, "lib_" + section.id + ".html#" + name});
    }
  }

  for (const fs::directory_entry& entry : fs::directory_iterator(pages)) {
    if (entry.path().extension() != ".html") continue;
    std::string file = entry.path().filename().string();
    // Usage texts are filled in before the index is collected. Their "<" is escaped by then, so
    // they cannot declare index entries.
    std::string page = FillUsage(ReadFile(entry.path()), usages);
    if (file == "library.html") page = LibraryOverview(page, sections);
    CollectIndex(file, page, index);
    WriteFile(out / file, page);
    files.push_back(file);
  }
  for (const Section& section : sections) {
    std::string file = "lib_" + section.id + ".html";
    WriteFile(out / file, SectionPage(section, functions));
    files.push_back(file);
    for (const auto& [name, text] : section.functions) index.push_back({name, file + "#" + name});
  }
  // A directory iterator returns files in no specified order; sorting gives the project file a
  // stable list.
  std::sort(files.begin(), files.end());

  // The contents, index and default page names here must match the files written to the output
  // folder.
  std::string project =
      "[OPTIONS]\nCompatibility=1.1 or later\nContents file=contents.hhc\nIndex file=index.hhk\n"
      "Default topic=index.html\nTitle=Pelmora IDE Help\nCharset=UTF-8\n\n[FILES]\n";
  for (const std::string& file : files) project += file + "\n";
  WriteFile(out / "Obrenta.hhp", project);
  WriteFile(out / "contents.hhc", ContentsFile(contents));
  WriteFile(out / "index.hhk", IndexFile(index));
  return 0;
}
