// Which terminal is on the other end, as far as the environment tells: the
// locale says whether it speaks UTF-8 or is a BBS caller's code page 437
// terminal (or that only the terminal itself can say), TERM and COLORTERM
// how many colours it has.
#pragma once

#include <optional>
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
  // Erases (ED, EL) fill with the pen's background, and a reset (SGR 0)
  // gives light grey on black: the terminfo entry's "bce". Where not, an
  // erase shows the terminal's own default background, which a theme may
  // make white, and every cell is drawn in colours set for it.
  bool erase_takes_background = true;
};

enum class Charset {
  utf8,
  cp437,
  ask_terminal,  // nothing in the locale says: the terminal is asked
};

// `named_locale` is the first of LC_ALL, LC_CTYPE and LANG that is set and
// not empty ("" when none is); `loaded` whether setlocale could load it, and
// `codeset` the loaded locale's codeset. A locale that loads decides by its
// codeset; one that is named but missing on this host by what its name
// says; C and POSIX, which door set-ups give, say nothing about the caller.
Charset charset_from_locale(std::string_view named_locale, bool loaded, std::string_view codeset);

// The terminal's cursor after the start-up probe printed one two-byte UTF-8
// character at column 1: a UTF-8 terminal moved one column, a code page 437
// terminal two (a glyph per byte). No answer (`column` 0) is a BBS caller's
// terminal, which knows no cursor reports more often than not.
Charset charset_from_probe(int column);

// MORVEX_CHARSET's value ("" when unset): "cp437" or "utf8" is what the
// host knows its callers' terminals take (a BBS that converts the door's
// code page 437 for each caller, say), over the locale and the probe;
// "auto" or nothing leaves it to them. Anything else throws
// std::invalid_argument with the words for the sysop.
std::optional<Charset> charset_from_setting(std::string_view value);

struct TerminalChoice {
  TerminalProfile profile;
  bool utf8 = true;  // input is UTF-8, to be mapped to code page 437
};

// `output_is_terminal` whether standard output is a terminal (on which raw
// mode has turned output processing off); `term` and `colorterm` are the
// variables' values, empty when unset; `erase_takes_background` and
// `entry_colours` what TERM's terminfo entry says ("bce", "colors"; -1 for
// no number). A BBS caller's terminal, whose default colours nobody knows,
// is never taken to erase in the pen's background.
TerminalChoice choose_terminal_profile(bool utf8, bool output_is_terminal, std::string_view term,
                                       std::string_view colorterm, bool erase_takes_background = true,
                                       int entry_colours = -1);
