#include "review/safe_text.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "terminal/cp437.h"

namespace review {

namespace {

void append_utf8(std::string& out, char32_t code_point) {
  char bytes[4];
  out.append(bytes, static_cast<std::size_t>(utf8_encode(code_point, bytes)));
}

void append_hex_escape(std::string& out, unsigned char byte) {
  // Room for the backslash, the x, two digits and the terminating zero.
  char escape[5];
  std::snprintf(escape, sizeof escape, "\\x%02X", byte);
  out += escape;
}

// The code point of the UTF-8 sequence at `at` and its length, or nothing
// when the bytes there are not well-formed UTF-8 (overlong forms and
// surrogates included).
struct Decoded {
  char32_t code_point;
  std::size_t length;
};
// The first byte is read before any length check, so the position must lie inside the text.
std::optional<Decoded> decode_utf8(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return Decoded{lead, 1};
  std::size_t length;
  char32_t code_point, minimum;
  // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only begin an overlong one, so
  // two-byte leads start at 0xC2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code_point = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code_point = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code_point = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  // A sequence cut off by the end of the text is refused before the loop would read past it.
  if (at + length > bytes.size()) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: for C3 A9, 3 shifted left by six is 0xC0, and 0x29
    // makes it 0xE9.
    code_point = (code_point << 6) | (byte(at + i) & 0x3F);
  }
  // The lead byte alone does not rule these out: E0 80 80 decodes to 0, below its minimum of
  // 0x800, and F4 90 80 80 to 0x110000, past the last code point.
  if (code_point < minimum || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
    return std::nullopt;
  return Decoded{code_point, length};
}

constexpr bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::string cp437_glyphs(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    // Where char is signed, a byte from 0x80 up would be a negative index without the cast.
    const Utf8Glyph& glyph = CP437_UTF8[static_cast<unsigned char>(c)];
    out.append(glyph.bytes, glyph.length);
  }
  return out;
}

std::u32string cp437_text(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto code = static_cast<std::uint8_t>(c);
    out += cp437_is_control(code) ? char32_t{code} : CP437_TO_UNICODE[code];
  }
  return out;
}

std::string printable_path(std::string_view bytes) {
  std::string out;
  for (std::size_t at = 0; at < bytes.size();) {
    std::optional<Decoded> decoded = decode_utf8(bytes, at);
    // The backslash is escaped as well, so a name that really contains the characters \x1B cannot
    // be mistaken for an escaped byte.
    if (!decoded || is_control(decoded->code_point) || decoded->code_point == U'\\') {
      // An escaped C1 control is its UTF-8 bytes, each escaped.
      std::size_t length = decoded ? decoded->length : 1;
      for (std::size_t i = 0; i < length; ++i) append_hex_escape(out, static_cast<unsigned char>(bytes[at + i]));
      at += length;
      continue;
    }
    out.append(bytes.substr(at, decoded->length));
    at += decoded->length;
  }
  return out;
}

std::u32string path_text(std::string_view bytes) {
  std::u32string out;
  for (std::size_t at = 0; at < bytes.size();) {
    std::optional<Decoded> decoded = decode_utf8(bytes, at);
    // Each malformed byte gets its own replacement, so different paths can come out alike; the
    // result is for reading, not for reopening the file.
    out += decoded ? decoded->code_point : U'\uFFFD';
    at += decoded ? decoded->length : 1;
  }
  return out;
}

std::string json_string(std::u32string_view text) {
  std::string out = "\"";
  for (char32_t c : text) {
    switch (c) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\n': out += "\\n"; break;
      case U'\r': out += "\\r"; break;
      case U'\t': out += "\\t"; break;
      default:
        if (is_control(c)) {
          char escape[7];
          // is_control ends at 0x9F, so four digits are enough and the escape with its terminating
          // zero fills the seven bytes exactly.
          std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
          out += escape;
        } else {
          append_utf8(out, c);
        }
    }
  }
  return out + "\"";
}

std::size_t display_width(std::string_view utf8) {
  std::size_t width = 0;
  // Continuation bytes have the form 10xxxxxx and are not counted, so a three-byte glyph adds one.
  for (char c : utf8) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return width;
}

}  // namespace review
