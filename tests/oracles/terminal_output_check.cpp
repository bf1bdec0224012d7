/*
 * Walks the output once from front to back and stops at the first thing out of place, giving its
 * byte offset. Each turn of the loop takes one whole item, an escape sequence, a plain byte or a
 * UTF-8 character, and moves the index past it. Nothing is kept between calls, so a sequence split
 * over two calls is reported as broken.
 */
#include "tests/oracles/terminal_output_check.h"

#include <cstdint>

namespace {

// Positions and moves (H A B C D G d), SGR (m), erase (K J), and insert and
// delete of characters within a row (@ P).
constexpr std::string_view CSI_FINALS = "HABCDGdmKJ@P";

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

std::string at(std::size_t i, const std::string& what) { return what + " at byte " + std::to_string(i); }

}  // namespace

std::string check_terminal_output(std::string_view out, bool utf8) {
  std::size_t i = 0;
  while (i < out.size()) {
    auto c = static_cast<unsigned char>(out[i]);
    if (c == 0x1B) {
      std::size_t start = i;
      if (i + 1 >= out.size() || out[i + 1] != '[') return at(start, "an ESC that opens no CSI");
      i += 2;
      bool private_mode = i < out.size() && out[i] == '?';
      if (private_mode) ++i;
      while (i < out.size() && (is_digit(static_cast<unsigned char>(out[i])) || out[i] == ';')) ++i;
      if (i >= out.size()) return at(start, "a CSI cut short");
      char final = out[i];
      // For ESC [ ? 2 5 l this is "?25": the question mark stays in, the final byte stays out.
      std::string_view parameters = out.substr(start + 2, i - start - 2);
      if (private_mode) {
        if ((final != 'l' && final != 'h') || (parameters != "?7" && parameters != "?25"))
          return at(start, "a private mode the renderer never sets: " + std::string(out.substr(start + 1, i - start)));
      } else if (CSI_FINALS.find(final) == std::string_view::npos) {
        return at(start, std::string("a CSI with final byte ") + final);
      }
      ++i;
      continue;
    }
    if (c == '\r' || c == '\n' || c == '\b' || (c >= 0x20 && c <= 0x7E)) {
      ++i;
      continue;
    }
    if (c < 0x20 || c == 0x7F) return at(i, "the control byte " + std::to_string(c));
    if (!utf8) {
      ++i;
      continue;
    }
    // UTF-8: a lead byte and its continuations, shortest form, no C1.
    int length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    // Lead bytes 0x80-0xC1 and 0xF5-0xFF have length 0 and end here. The size test keeps the loop
    // below inside the text.
    if (length == 0 || i + static_cast<std::size_t>(length) > out.size()) return at(i, "broken UTF-8");
    char32_t code_point = c & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (int k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(out[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) return at(i, "broken UTF-8");
      code_point = (code_point << 6) | (next & 0x3F);
    }
    // Indexed by length. E0 80 80 decodes to 0, below 0x800, and is refused as overlong.
    constexpr char32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code_point < SMALLEST[length] || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
      return at(i, "overlong or invalid UTF-8");
    // C2 9B is well-formed UTF-8 for U+009B, the one-character CSI, so only its value gives it
    // away.
    if (code_point <= 0x9F) return at(i, "a C1 control as UTF-8");
    i += static_cast<std::size_t>(length);
  }
  return {};
}
