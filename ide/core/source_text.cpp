/*
 * Classifies a file's bytes, turns them into UTF-8 for editing and turns the edited text back. The
 * form found by DetectSourceForm has to be kept with the text and handed to EncodeSourceText,
 * since the decoded text no longer shows whether there was a mark or 8-bit bytes. Finding an
 * unstorable character and encoding 8-bit text share one walk, so both agree on what fits.
 */
#include "ide/core/source_text.h"

#include <array>

#include "ide/core/byte_chars.h"

namespace obrenta {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr char32_t kReplacementChar = 0xFFFD;

bool IsUtf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    std::optional<Utf8Char> c = Utf8CharAt(text, pos);
    if (!c) return false;
    pos += c->length;
  }
  return true;
}

bool IsAscii(std::string_view bytes) {
  for (char b : bytes)
    if (static_cast<unsigned char>(b) >= 0x80) return false;
  return true;
}

// substr clamps its length, so bytes shorter than the mark compare unequal.
bool HasUtf8Mark(std::string_view bytes) { return bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark; }

// Walks the text as 8-bit text: each character below U+0100 goes to store
// as its byte; the first other character (or byte that is not UTF-8) ends
// the walk and is returned.
template <typename Store>
std::optional<UnstorableChar> WalkAsLatin1(std::string_view text, Store store) {
  for (size_t pos = 0; pos < text.size();) {
    std::optional<Utf8Char> c = Utf8CharAt(text, pos);
    if (!c) return UnstorableChar{pos, kReplacementChar};
    if (c->code > 0xFF) return UnstorableChar{pos, c->code};
    store(static_cast<char>(c->code));
    pos += c->length;
  }
  return std::nullopt;
}

}  // namespace

SourceForm DetectSourceForm(std::string_view bytes) {
  // The mark is tested first because it is itself valid UTF-8 and would otherwise come out as
  // kUtf8. When bad bytes follow it, as in EF BB BF FF, the file is 8-bit text and the mark stays
  // in the text as three characters.
  if (HasUtf8Mark(bytes))
    return IsUtf8(bytes.substr(kUtf8Mark.size())) ? SourceForm::kUtf8WithMark : SourceForm::kLatin1;
  if (IsAscii(bytes)) return SourceForm::kAscii;
  return IsUtf8(bytes) ? SourceForm::kUtf8 : SourceForm::kLatin1;
}

std::string DecodeSourceText(std::string_view bytes, SourceForm form) {
  switch (form) {
    case SourceForm::kAscii:
    case SourceForm::kUtf8: return std::string(bytes);
    case SourceForm::kUtf8WithMark:
      return std::string(HasUtf8Mark(bytes) ? bytes.substr(kUtf8Mark.size()) : bytes);
    case SourceForm::kLatin1: break;
  }
  return Latin1ToUtf8(bytes);
}

std::optional<UnstorableChar> FindUnstorableChar(std::string_view text, SourceForm form) {
  if (form == SourceForm::kLatin1 || form == SourceForm::kAscii)
    return WalkAsLatin1(text, [](char) {});
  // The editor holds UTF-8: it is stored as it stands.
  return std::nullopt;
}

std::optional<std::string> EncodeSourceText(std::string_view text, SourceForm form) {
  switch (form) {
    case SourceForm::kUtf8: return std::string(text);
    case SourceForm::kUtf8WithMark: return std::string(kUtf8Mark) + std::string(text);
    case SourceForm::kAscii:
    case SourceForm::kLatin1: break;
  }
  std::string bytes;
  bytes.reserve(text.size());
  // The walk returns a value when it stopped early; the part encoded so far is then dropped.
  if (WalkAsLatin1(text, [&bytes](char b) { bytes += b; })) return std::nullopt;
  return bytes;
}

std::optional<LineEnd> DominantLineEnd(std::string_view bytes) {
  std::array<size_t, 3> counts{};  // indexed by LineEnd
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      ++counts[static_cast<size_t>(LineEnd::kLf)];
    } else if (bytes[i] == '\r') {
      bool pair = i + 1 < bytes.size() && bytes[i + 1] == '\n';
      ++counts[static_cast<size_t>(pair ? LineEnd::kCrLf : LineEnd::kCr)];
      // Steps over the LF of a pair, so "\r\n" is not counted again as LF.
      i += pair;
    }
  }
  std::optional<LineEnd> dominant;
  size_t most = 0;
  // A later kind has to be strictly more frequent to win: with LF 1, CR LF 2 and CR 2 the result
  // is CR LF.
  for (LineEnd end : {LineEnd::kLf, LineEnd::kCrLf, LineEnd::kCr}) {
    if (counts[static_cast<size_t>(end)] > most) {
      most = counts[static_cast<size_t>(end)];
      dominant = end;
    }
  }
  return dominant;
}

}  // namespace obrenta
