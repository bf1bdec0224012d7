// The terminal's pen: the colours the next glyph, erase or clear is drawn
// in, and the SGR sequences that change them.
#pragma once

#include <string>

#include "terminal/terminal_profile.h"

// The colours the terminal's pen holds; -1 is unknown. `bold` is used by the
// bbs colours only, where it makes the foreground bright.
struct Pen {
  int fg = -1;
  int bg = -1;
  bool bold = false;
  friend bool operator==(const Pen&, const Pen&) = default;
};

// The SGR parameter of a PC colour (0-15) as foreground or background, in
// the profile's colours: "38;5;124", "91", "44" ...
class Sequence;
void put_colour(Sequence& out, TerminalProfile::Colours colours, bool foreground, int colour);
void put_colour(std::string& out, TerminalProfile::Colours colours, bool foreground, int colour);

// Whether `pen` draws foreground `fg` and background `bg` (-1: any) as it is.
inline bool pen_suits(const Pen& pen, int fg, int bg) {
  return (fg < 0 || fg == pen.fg) && (bg < 0 || bg == pen.bg);
}

// Appends what changes `pen` to foreground `fg` and background `bg`, where -1
// is "any": only what differs, nothing when the pen suits already. True when
// something was sent. `reset_is_grey_on_black` whether a reset (which the
// bbs colours need to take bold away) leaves light grey on black, or the
// terminal's default colours, which are then set again.
bool set_pen(Pen& pen, TerminalProfile::Colours colours, int fg, int bg, std::string& out,
             bool reset_is_grey_on_black = true);
