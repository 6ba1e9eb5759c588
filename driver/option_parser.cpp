#include "driver/option_parser.h"

#include <algorithm>
#include <cstring>

namespace driver {

namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

int CountDashes(const char* text) {
  int n = 0;
  while (text[n] == '-') ++n;
  return n;
}

bool TakesJoinedArgument(OptionArgKind kind) {
  return kind == OptionArgKind::Combined || kind == OptionArgKind::Optional;
}

}  // namespace

void COptionParser::Word::Restore() {
  if (equals) *equals = '=';
  if (slash) text[0] = '/';
  equals = nullptr;
  slash = false;
}

bool COptionParser::Init(int argc, char** argv, const OptionEntry* table, int flags) {
  m_table = table;
  m_flags = flags;
  m_argc = argc;
  m_argv = argv;
  m_next = 1;
  m_optionEnd = argc;
  m_id = 0;
  m_text = nullptr;
  m_argument = nullptr;
  m_error = 0;
  m_clump = nullptr;
  return true;
}

// A word /x (x neither a dash nor the end of the word) is read as -x.
bool COptionParser::SlashToDash(Word& word) const {
  char* text = word.text;
  if ((m_flags & kOptNoSlash) || text[0] != '/' || text[1] == '\0' || text[1] == '-') return false;
  text[0] = '-';
  word.slash = true;
  return true;
}

bool COptionParser::IgnoreCase(const char* text) const {
  if (text[0] != '-') return m_flags & kOptCaseNoDash;
  bool oneLetter = text[1] != '\0' && text[1] != '-' && text[2] == '\0';
  return m_flags & (oneLetter ? kOptCaseShort : kOptCaseLong);
}

// -1 for an exact match, the number of characters compared when the text is
// an abbreviation of the row, else 0.
int COptionParser::MatchScore(const char* row, const char* text) const {
  if (CountDashes(row) != CountDashes(text)) return 0;
  bool fold = IgnoreCase(text);
  for (int n = 0;; ++n) {
    char a = row[n], b = text[n];
    if (a == '\0' && b == '\0') return -1;
    if (b == '\0') return n;
    if (a == '\0') return 0;
    if (fold ? AsciiLower(a) != AsciiLower(b) : a != b) return 0;
  }
}

// The row of the option text, or kOptErrUnknown / kOptErrAmbiguous.
int COptionParser::LookUp(const char* text) const {
  int best = kOptErrUnknown, bestScore = 0;
  bool tie = false;
  for (int row = 0; m_table[row].id >= 0; ++row) {
    int score = MatchScore(m_table[row].text, text);
    if (score == -1) return row;
    if (score > bestScore) {
      best = row;
      bestScore = score;
      tie = false;
    } else if (score > 0 && score == bestScore) {
      tie = true;
    }
  }
  if ((m_flags & kOptExactOnly) || bestScore == 0) return kOptErrUnknown;
  return tie ? kOptErrAmbiguous : best;
}

// The row of a one-letter option that takes its argument joined (-Xvalue),
// looked up by the word's dash and first letter; else kOptErrUnknown.
int COptionParser::ShortArgumentRow(const char* word) {
  m_scratch[1] = word[1];
  int row = LookUp(m_scratch);
  return row >= 0 && TakesJoinedArgument(m_table[row].kind) ? row : kOptErrUnknown;
}

bool COptionParser::LooksLikeOption(const char* word) const {
  if (IsLiteral(word)) return false;
  if (word[0] == '-') return true;
  return !(m_flags & kOptNoSlash) && word[0] == '/' && word[1] != '\0' && word[1] != '-';
}

// File words argv[first..first+count) go to the very end of the vector,
// behind the words not yet examined and the file words moved before them.
void COptionParser::MoveNonOptions(int first, int count) {
  if (count <= 0) return;
  std::rotate(m_argv + first, m_argv + first + count, m_argv + m_argc);
  m_optionEnd -= count;
}

void COptionParser::TakeRow(int row, const char* argument) {
  const OptionEntry& entry = m_table[row];
  m_id = entry.id;
  m_text = entry.text;
  m_argument = argument;
  if (entry.kind == OptionArgKind::None && argument) m_error = kOptErrUnexpectedArg;
  if (entry.kind == OptionArgKind::Combined && !argument) m_error = kOptErrMissingArg;
}

// A Separate option's argument is the next option word, unless it looks like
// an option itself (then it is left for the next call).
void COptionParser::SeparateArgument(int index) {
  if (index >= m_optionEnd) {
    m_error = kOptErrMissingArg;
  } else if (LooksLikeOption(m_argv[index])) {
    m_error = kOptErrDashArg;
  } else {
    m_argument = m_argv[index];
    m_next = index + 1;
  }
}

// One letter of a clumped word -abc; a letter that takes an argument takes the
// rest of the word, or the next word when it is Separate and the word ends.
bool COptionParser::NextClumped() {
  m_scratch[1] = *m_clump++;
  const char* rest = *m_clump ? m_clump : nullptr;
  int row = LookUp(m_scratch);
  bool takesArgument = row >= 0 && m_table[row].kind != OptionArgKind::None;
  if (row < 0) {
    m_id = -1;
    m_text = m_scratch;
    m_error = kOptErrUnknown;
  } else {
    TakeRow(row, takesArgument ? rest : nullptr);
  }
  if (takesArgument && !rest && m_table[row].kind == OptionArgKind::Separate)
    SeparateArgument(m_next);
  if (takesArgument || !rest) m_clump = nullptr;
  return true;
}

bool COptionParser::Next() {
  m_id = 0;
  m_text = nullptr;
  m_argument = nullptr;
  m_error = 0;
  if (m_clump) return NextClumped();
  int first = m_next;
  for (int i = m_next; i < m_optionEnd; ++i) {
    if (IsLiteral(m_argv[i])) continue;  // a file word, as it stands
    Word word{m_argv[i]};
    SlashToDash(word);
    if (word.text[0] == '-') {
      word.equals = std::strchr(word.text + 1, '=');
      if (word.equals) *word.equals = '\0';
    }
    const char* argument = word.equals ? word.equals + 1 : nullptr;
    int row = LookUp(word.text);
    bool oneLetterPlus =
        word.text[0] == '-' && word.text[1] != '\0' && word.text[1] != '-' && word.text[2] != '\0';
    if (row == kOptErrUnknown && !word.equals && oneLetterPlus && (m_flags & kOptShortArgs)) {
      row = ShortArgumentRow(word.text);
      if (row >= 0) argument = word.text + 2;
    }
    bool clump = row == kOptErrUnknown && !word.equals && oneLetterPlus && (m_flags & kOptClump);
    if (row == kOptErrUnknown && !clump && (word.text[0] != '-' || (m_flags & kOptNoErrors))) {
      word.Restore();
      continue;
    }
    MoveNonOptions(first, i - first);
    m_next = first + 1;
    if (clump) {
      m_clump = m_argv[first] + 1;
      return NextClumped();
    }
    if (row < 0) {
      m_id = -1;
      m_text = word.text;
      m_error = row;
      return true;
    }
    TakeRow(row, argument);
    if (m_table[row].kind == OptionArgKind::Separate && m_error == 0) {
      if (word.equals && (m_flags & kOptPedantic))
        m_error = kOptErrEqualsArg;
      else if (!word.equals)
        SeparateArgument(m_next);
    }
    return true;
  }
  MoveNonOptions(first, m_optionEnd - first);
  m_next = m_optionEnd;
  return false;
}

}  // namespace driver
