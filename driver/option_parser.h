// Table-driven command-line option parser shared by the command-line programs.
//
// COptionParser walks an argument vector against a table of options and hands
// the options out one at a time, with their argument and an error code. Words
// that are not options are moved behind the options, in their order, for the
// caller to treat as input files.
#pragma once

#include <unordered_set>

namespace driver {

enum class OptionArgKind {
  None = 0,      // takes no argument
  Separate = 1,  // required: the next word, or after an equals sign
  Combined = 2,  // required: joined to the option
  Optional = 3,  // joined if present
  Multi = 4,     // not used by any table
};

// One row of an option table; a table ends with a row whose id is negative.
struct OptionEntry {
  int id;
  const char* text;  // as typed, with its leading dashes ("-o", "--help")
  OptionArgKind kind;
};

enum OptionParserFlags {
  kOptExactOnly = 1,       // no abbreviations
  kOptNoSlash = 2,         // a leading slash is not read as a dash
  kOptShortArgs = 4,       // -Xvalue for one-letter Combined/Optional options
  kOptClump = 8,           // -abc is -a -b -c when it matches no option
  kOptNoErrors = 0x20,     // unknown options are file words
  kOptPedantic = 0x40,     // -opt=value for a Separate option is an error
  kOptCaseShort = 0x100,   // ignore letter case of one-letter options
  kOptCaseLong = 0x200,    // ... of long options
  kOptCaseNoDash = 0x400,  // ... of options without a dash
};

enum OptionError {
  kOptErrUnknown = -1,
  kOptErrAmbiguous = -2,
  kOptErrUnexpectedArg = -3,
  kOptErrEqualsArg = -4,
  kOptErrMissingArg = -5,
  kOptErrDashArg = -6,
};

class COptionParser {
 public:
  // Starts at word 1 (the program name is skipped). The parser changes the
  // words it examines in place; the vector must outlive the parser.
  bool Init(int argc, char** argv, const OptionEntry* table, int flags);

  // Words of the vector that are file words whatever they look like (names
  // a response file gave literally); the set must outlive the parser.
  void SetLiteralWords(const std::unordered_set<const char*>* words) { m_literal = words; }

  // True with the next option (also when its error code is non-zero); false
  // when only file words remain, which then are argv[FileIndex()..argc).
  bool Next();

  int Id() const { return m_id; }
  const char* Text() const { return m_text; }
  const char* Argument() const { return m_argument; }
  int Error() const { return m_error; }
  int FileIndex() const { return m_optionEnd; }

 private:
  // A word being examined, with what was changed in it to read it.
  struct Word {
    char* text;
    char* equals = nullptr;  // the equals sign, now the end of the option text
    bool slash = false;      // the leading slash was read as a dash
    void Restore();
  };

  bool SlashToDash(Word& word) const;
  int LookUp(const char* text) const;
  int MatchScore(const char* row, const char* text) const;
  bool IgnoreCase(const char* text) const;
  int ShortArgumentRow(const char* word);
  bool NextClumped();
  void TakeRow(int row, const char* argument);
  void MoveNonOptions(int first, int count);
  void SeparateArgument(int index);
  bool LooksLikeOption(const char* word) const;
  bool IsLiteral(const char* word) const { return m_literal && m_literal->count(word) != 0; }

  const OptionEntry* m_table = nullptr;
  int m_flags = 0;
  int m_argc = 0;
  char** m_argv = nullptr;
  int m_next = 1;
  int m_optionEnd = 0;
  int m_id = 0;
  const char* m_text = nullptr;
  const char* m_argument = nullptr;
  int m_error = 0;
  const char* m_clump = nullptr;  // the next letter of a clumped word
  char m_scratch[3] = {'-', 0, 0};
  const std::unordered_set<const char*>* m_literal = nullptr;
};

}  // namespace driver
