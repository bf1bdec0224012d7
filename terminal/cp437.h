// Code page 437, the PC's character set, as Unicode: what each cell's
// character looks like on a terminal of today, and back again for typed text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "screen/pc_vocabulary.h"

// The Unicode form of every code. 0x00 shows as a space and 0xFF as a
// no-break space, both blank as on the PC; 0x01-0x1F and 0x7F are their
// pictures (smileys, card suits, arrows, the house), never control codes.
extern const std::array<char32_t, 256> CP437_TO_UNICODE;

constexpr bool cp437_is_blank(std::uint8_t code) { return code == 0x00 || code == 0x20 || code == 0xFF; }
constexpr bool cp437_is_control(std::uint8_t code) { return code < 0x20 || code == 0x7F; }
constexpr std::uint8_t CP437_FULL_BLOCK = BLOCK_FULL;

// The code a typed character stands for, if the code page has it as text:
// 0x20-0x7E and 0x80-0xFE only. A picture such as U+263A gives nothing, so
// that typing it never turns into a control code; nor does U+00A0 (0xFF).
std::optional<std::uint8_t> cp437_text_from_unicode(char32_t code_point);

// Combining marks follow the character they go with.
constexpr bool is_combining_mark(char32_t code_point) { return code_point >= 0x300 && code_point <= 0x36F; }
// The one character that `base` and the combining `mark` typed after it
// stand for (e and U+0301 are é), for the code page's accented letters;
// nothing for any other pair.
std::optional<char32_t> compose_with_mark(char32_t base, char32_t mark);

// For a terminal that takes raw code page 437 bytes, the byte to send for a
// code: itself for text, a space for the blanks 0x00 and 0xFF, and a
// look-alike text character for the pictures 0x01-0x1F and 0x7F, which
// such a terminal would take as control codes.
std::uint8_t cp437_raw_safe(std::uint8_t code);

// UTF-8 of one code point into `out` (room for 4); returns the length.
int utf8_encode(char32_t code_point, char* out);

// The UTF-8 bytes of each code's Unicode form, ready to append.
struct Utf8Glyph {
  char bytes[4];
  std::uint8_t length;
};
extern const std::array<Utf8Glyph, 256> CP437_UTF8;
