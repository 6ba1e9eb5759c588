/*
 * Assembles directive text into an McoModule, one line at a time. Assemble strips the comment,
 * splits the line into directive and operands, and passes them to Assembler::Line, which picks the
 * handler that checks the operands and extends the module. Order matters: .org and .dcd act on the
 * segment opened last, and .dcd accepts only names that an earlier .extrn declared. The first bad
 * line stops the work, with its number put before the handler's message.
 */
#include "resbuilder/sonaveth/assembler.h"

#include <algorithm>
#include <sstream>

#include "resbuilder/sonaveth/tool_text.h"

namespace sonaveth {
namespace {

// A digit may appear in a name but not begin it; an empty text is no name, which is how the
// handlers catch missing operands.
bool IsName(const std::string& text) {
  if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '?' || c == '@';
  });
}

class Assembler {
 public:
  explicit Assembler(McoModule& module) : module_(module) {}

  // One line without its comment; false with a message.
  bool Line(const std::string& directive, const std::string& operands, std::string& message) {
    if (directive == ".aseg") return Aseg(operands, message);
    if (directive == ".org") return Org(operands, message);
    if (directive == ".extrn") return Extrn(operands, message);
    if (directive == ".dcd") return Dcd(operands, message);
    message = "unknown directive '" + directive + "'";
    return false;
  }

 private:
  // .aseg NAME, CLASS
  bool Aseg(const std::string& operands, std::string& message) {
    const size_t comma = operands.find(',');
    McoSegment segment;
    segment.absolute = true;
    segment.name = Trim(operands.substr(0, comma));
    // Without a comma, npos + 1 would wrap to 0 and take the whole operand text as the class, so
    // the class is left empty and fails the check below. A second comma fails it too, since ',' is
    // not a name character.
    segment.segmentClass = comma == std::string::npos ? "" : Trim(operands.substr(comma + 1));
    if (!IsName(segment.name) || !IsName(segment.segmentClass)) {
      message = "expected '.aseg name, class'";
      return false;
    }
    module_.segments.push_back(segment);
    return true;
  }

  // .org ADDRESS, before the segment's first item
  bool Org(const std::string& operands, std::string& message) {
    // The address belongs to the whole segment, so it cannot change once a slot has been added. A
    // repeated .org before the first slot replaces the address.
    if (module_.segments.empty() || !module_.segments.back().items.empty()) {
      message = "'.org' must open a segment";
      return false;
    }
    if (!ParseNumber(operands, module_.segments.back().address)) {
      message = "bad address '" + operands + "'";
      return false;
    }
    return true;
  }

  // .extrn (CLASS) NAME
  bool Extrn(const std::string& operands, std::string& message) {
    // The text between the parentheses is not checked or stored; just the name after them is kept.
    const size_t close = operands.find(')');
    const std::string name = close == std::string::npos ? "" : Trim(operands.substr(close + 1));
    if (operands.empty() || operands[0] != '(' || !IsName(name)) {
      message = "expected '.extrn (class) name'";
      return false;
    }
    module_.externals.push_back(name);
    return true;
  }

  // .dcd NAME: a 32-bit slot that receives the symbol's address
  bool Dcd(const std::string& name, std::string& message) {
    if (module_.segments.empty()) {
      message = "'.dcd' outside a segment";
      return false;
    }
    if (std::find(module_.externals.begin(), module_.externals.end(), name) ==
        module_.externals.end()) {
      message = "undeclared symbol '" + name + "'";
      return false;
    }
    module_.segments.back().items.push_back({McoItem::Slot, name, {}});
    return true;
  }

  McoModule& module_;
};

}  // namespace

bool Assemble(const std::string& text, McoModule& module, std::string& error) {
  // Drops whatever the caller's module held. After an error it keeps the lines assembled up to
  // then.
  module = McoModule{};
  Assembler assembler(module);
  std::istringstream in(text);
  std::string line, message;
  // Blank and comment lines count too, so the number in a message matches the text.
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string code = Trim(line.substr(0, line.find(';')));
    if (code.empty()) continue;
    const size_t blank = code.find_first_of(kBlanks);
    const std::string directive = code.substr(0, blank);
    // Text after .end is not read.
    if (directive == ".end") return true;
    // substr would throw for npos, so a directive standing alone gets empty operands here. The
    // line ".dcd foo ; note" gives ".dcd" and "foo".
    const std::string operands = blank == std::string::npos ? "" : Trim(code.substr(blank));
    if (!assembler.Line(directive, operands, message)) {
      error = "line " + std::to_string(number) + ": " + message;
      return false;
    }
  }
  error = "missing '.end'";
  return false;
}

}  // namespace sonaveth
