// What the terminfo database says of the terminal named by TERM: whether it
// can place the cursor (the program draws every screen by placing it; on a
// terminal that cannot, it would only scroll garbage), whether its erases
// take the pen's background, and how many colours it has.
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

// The facts of one entry the renderer needs.
struct TerminfoFacts {
  CursorAddressing addressing = CursorAddressing::unknown;
  // "bce": an erase fills with the pen's background. Without it (GNU screen
  // and tmux by their entries, vt220, ansi) it fills with the terminal's
  // default background, which may be any colour a theme gives it.
  bool erase_takes_background = true;
  int colours = -1;  // "colors"; -1 when the entry has none or is not found
};

TerminfoFacts terminfo_facts(std::string_view term);
TerminfoFacts terminfo_facts_of_entry(std::string_view entry);
