// Turning what a file or a directory holds into text that is safe to put on
// the reader's terminal or into JSON: no byte of it can become a control
// sequence.
#pragma once

#include <string>
#include <string_view>

namespace review {

// Code page 437 bytes as UTF-8, each byte its PC glyph: the control codes
// 0x01-0x1F and 0x7F come out as their pictures (0x0D as the note, 0x1B as
// the arrow), never as controls.
std::string cp437_glyphs(std::string_view bytes);

// Code page 437 bytes as Unicode text for a script: printable codes as
// their glyphs, the control codes 0x00-0x1F and 0x7F as the code points of
// the same number, which a JSON string carries escaped. A yes/no key such
// as Enter thus reads as "\r", as the key it was.
std::u32string cp437_text(std::string_view bytes);

// A file name or path from the system, for the terminal: valid UTF-8 stays,
// while control characters (C0, DEL, C1), backslashes and bytes that are
// not UTF-8 are written as \xNN.
std::string printable_path(std::string_view bytes);

// The same path as Unicode for JSON: bytes that are not UTF-8 become U+FFFD.
std::u32string path_text(std::string_view bytes);

// A JSON string literal, quotes included, for any code points: the quote,
// the backslash and every control character escaped, the rest as UTF-8.
std::string json_string(std::u32string_view text);

// How many columns the UTF-8 text takes, counting one a code point (all of
// code page 437's glyphs are one column wide).
std::size_t display_width(std::string_view utf8);

}  // namespace review
