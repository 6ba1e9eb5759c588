#include "ide/core/source_text.h"

#include <array>

namespace obrenta {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr char32_t kReplacementChar = 0xFFFD;

struct DecodedChar {
  char32_t code;
  size_t length;
};

// The character that starts at pos when the bytes there are well-formed
// UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
std::optional<DecodedChar> DecodeUtf8At(std::string_view text, size_t pos) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return DecodedChar{lead, 1};
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  char32_t code;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return std::nullopt;
  }
  if (text.size() - pos < length) return std::nullopt;
  for (size_t i = 1; i < length; ++i) {
    unsigned char next = byte(i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return std::nullopt;
    code = (code << 6) | (next & 0x3F);
  }
  return DecodedChar{code, length};
}

bool IsUtf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    std::optional<DecodedChar> c = DecodeUtf8At(text, pos);
    if (!c) return false;
    pos += c->length;
  }
  return true;
}

bool HasUtf8Mark(std::string_view bytes) { return bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark; }

// Byte n as character n, in UTF-8.
std::string Latin1ToUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (char b : bytes) {
    auto code = static_cast<unsigned char>(b);
    if (code < 0x80) {
      text += b;
    } else {
      text += static_cast<char>(0xC0 | (code >> 6));
      text += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return text;
}

// Walks the text as 8-bit text: each character below U+0100 goes to store
// as its byte; the first other character (or byte that is not UTF-8) ends
// the walk and is returned.
template <typename Store>
std::optional<UnstorableChar> WalkAsLatin1(std::string_view text, Store store) {
  for (size_t pos = 0; pos < text.size();) {
    std::optional<DecodedChar> c = DecodeUtf8At(text, pos);
    if (!c) return UnstorableChar{pos, kReplacementChar};
    if (c->code > 0xFF) return UnstorableChar{pos, c->code};
    store(static_cast<char>(c->code));
    pos += c->length;
  }
  return std::nullopt;
}

}  // namespace

SourceForm DetectSourceForm(std::string_view bytes) {
  if (HasUtf8Mark(bytes))
    return IsUtf8(bytes.substr(kUtf8Mark.size())) ? SourceForm::kUtf8WithMark : SourceForm::kLatin1;
  return IsUtf8(bytes) ? SourceForm::kUtf8 : SourceForm::kLatin1;
}

std::string DecodeSourceText(std::string_view bytes, SourceForm form) {
  switch (form) {
    case SourceForm::kUtf8: return std::string(bytes);
    case SourceForm::kUtf8WithMark:
      return std::string(HasUtf8Mark(bytes) ? bytes.substr(kUtf8Mark.size()) : bytes);
    case SourceForm::kLatin1: break;
  }
  return Latin1ToUtf8(bytes);
}

std::optional<UnstorableChar> FindUnstorableChar(std::string_view text, SourceForm form) {
  if (form == SourceForm::kLatin1) return WalkAsLatin1(text, [](char) {});
  // The editor holds UTF-8: it is stored as it stands.
  return std::nullopt;
}

std::optional<std::string> EncodeSourceText(std::string_view text, SourceForm form) {
  switch (form) {
    case SourceForm::kUtf8: return std::string(text);
    case SourceForm::kUtf8WithMark: return std::string(kUtf8Mark) + std::string(text);
    case SourceForm::kLatin1: break;
  }
  std::string bytes;
  bytes.reserve(text.size());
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
      i += pair;
    }
  }
  std::optional<LineEnd> dominant;
  size_t most = 0;
  for (LineEnd end : {LineEnd::kLf, LineEnd::kCrLf, LineEnd::kCr}) {
    if (counts[static_cast<size_t>(end)] > most) {
      most = counts[static_cast<size_t>(end)];
      dominant = end;
    }
  }
  return dominant;
}

}  // namespace obrenta
