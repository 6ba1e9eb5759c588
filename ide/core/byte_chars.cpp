/*
 * Converts between bytes and wide text so that every byte survives the round trip. Utf8CharAt, a
 * strict decoder, decides which bytes form a character; WideFromBytes maps each remaining byte
 * into a reserved range of 256 codes, and BytesFromWide maps that range back to single bytes. The
 * Latin-1 functions share only the encoder with them.
 */
#include "ide/core/byte_chars.h"

namespace obrenta {

static_assert(sizeof(wchar_t) == 4, "wide characters hold any code point");

namespace {

constexpr char32_t kByteCharBase = 0x100000;
constexpr char32_t kByteCharEnd = kByteCharBase + 0x100;

// Each trailing byte carries six bits: U+20AC becomes E2 82 AC. Surrogates and codes above
// U+10FFFF are not checked for, so callers must keep them out.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

// pos must be less than the size of text, since the lead byte is read before any length check.
std::optional<Utf8Char> Utf8CharAt(std::string_view text, size_t pos) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return Utf8Char{lead, 1};
  size_t length;
  // Bounds for the second byte only. After E0 anything under A0, and after F0 anything under 90,
  // would be overlong; after ED anything above 9F would be a surrogate; after F4 anything above 8F
  // would pass U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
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
  return Utf8Char{code, length};
}

std::wstring WideFromBytes(std::string_view bytes) {
  std::wstring text;
  text.reserve(bytes.size());
  for (size_t pos = 0; pos < bytes.size();) {
    std::optional<Utf8Char> c = Utf8CharAt(bytes, pos);
    // F4 80 83 A9 is valid UTF-8 for U+1000E9, the code that stands for a lone byte E9. Decoded as
    // one character it would come back as that single byte, so its four bytes are mapped one by
    // one.
    if (c && (c->code < kByteCharBase || c->code >= kByteCharEnd)) {
      text += static_cast<wchar_t>(c->code);
      pos += c->length;
    } else {
      text += static_cast<wchar_t>(kByteCharBase + static_cast<unsigned char>(bytes[pos]));
      ++pos;
    }
  }
  return text;
}

std::string BytesFromWide(std::wstring_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (wchar_t w : text) {
    auto code = static_cast<char32_t>(w);
    if (code >= kByteCharBase && code < kByteCharEnd)
      bytes += static_cast<char>(code - kByteCharBase);
    else if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
      AppendUtf8(bytes, 0xFFFD);
    else
      AppendUtf8(bytes, code);
  }
  return bytes;
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string text;
  Latin1ToUtf8(bytes, text);
  return text;
}

// bytes must not be a view of text, which is emptied first.
void Latin1ToUtf8(std::string_view bytes, std::string& text) {
  text.clear();
  text.reserve(bytes.size());
  // Where char is signed, E9 would be negative and widen to a huge code without the cast; with it,
  // E9 gives C3 A9.
  for (char b : bytes) AppendUtf8(text, static_cast<unsigned char>(b));
}

}  // namespace obrenta
