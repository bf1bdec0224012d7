// What may reach the terminal: the renderer's own control sequences and the
// glyphs of the cells, nothing else. The renderer's sequences are CSI only
// (cursor moves and positioning, SGR, erase, insert and delete of
// characters, and the two private modes it sets, autowrap and cursor
// visibility); its only other controls are CR, LF and BS for cheap moves.
// The glyphs are UTF-8 and never a C1 control. So a control byte that came
// in with the input and leaked through the cells would show up here as an
// ESC not opening one of those sequences, a BEL or another C0 byte, a DEL, a
// C1 code point or broken UTF-8.
#pragma once

#include <string>
#include <string_view>

// Empty when `output` holds only what the renderer may send, else the first
// thing that is out of place. `utf8` says the glyphs go as UTF-8; otherwise
// they go as raw code page 437 bytes, where 0x80-0xFF are all glyphs.
std::string check_terminal_output(std::string_view output, bool utf8 = true);
