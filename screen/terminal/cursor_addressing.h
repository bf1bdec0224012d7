// Whether the terminal named by TERM can place the cursor, as the terminfo
// database describes it. The program draws every screen by placing the
// cursor; on a terminal that cannot, it would only scroll garbage.
#pragma once

#include <string_view>

enum class CursorAddressing {
  yes,
  no,       // "dumb" and the like: no cursor addressing capability
  unknown,  // no entry found: taken to be an ANSI terminal
};

CursorAddressing cursor_addressing(std::string_view term);

// The same, from a compiled terminfo entry's bytes.
CursorAddressing cursor_addressing_of_entry(std::string_view entry);
