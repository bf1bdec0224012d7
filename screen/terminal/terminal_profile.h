// Which terminal is on the other end, as far as the environment tells: the
// locale's codeset says whether it speaks UTF-8 or is a BBS caller's code
// page 437 terminal, TERM and COLORTERM how many colours it has.
#pragma once

#include <string_view>

// What the terminal on the other end understands.
struct TerminalProfile {
  enum class Glyphs {
    utf8,   // code page 437 sent as its Unicode forms
    cp437,  // raw code page 437 bytes (BBS callers' terminals)
  };
  enum class Colours {
    truecolor,   // the exact VGA values as 24-bit colour
    indexed256,  // the nearest entries of the 256-colour cube and grey ramp
    ansi16,      // the 16 ANSI colours, bright foregrounds as 90-97
    bbs,         // bold + 30-37 for bright foregrounds (BBS terminals)
  };
  Glyphs glyphs = Glyphs::utf8;
  Colours colours = Colours::truecolor;
  bool absolute_rows = false;    // every row change by cursor positioning
  bool avoid_last_cell = false;  // never write the bottom-right cell
};

struct TerminalChoice {
  TerminalProfile profile;
  bool utf8 = true;       // input is UTF-8, to be mapped to code page 437
  bool bbs_keys = false;  // 0x7F is Delete and 0x08 Backspace, as BBS terminals send them
};

// `term` and `colorterm` are the variables' values, empty when unset.
TerminalChoice choose_terminal_profile(std::string_view codeset, std::string_view term, std::string_view colorterm);
