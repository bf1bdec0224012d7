/*
 * Turns colour changes into SGR sequences for the terminal's colour mode. set_pen compares the
 * wanted colours with the Pen, its record of what was last sent, and appends one sequence holding
 * the differences; put_colour writes the parameters of a single colour, without the ESC [ and m
 * around them.
 */
#include "screen/terminal/pen.h"

#include "screen/terminal/escape_codes.h"
#include "screen/terminal/palette.h"

void put_colour(std::string& out, TerminalProfile::Colours colours, bool foreground, int colour) {
  switch (colours) {
    case TerminalProfile::Colours::truecolor: {
      Rgb rgb = VGA_RGB[colour];
      out += foreground ? "38;2;" : "48;2;";
      put_number(out, rgb.r);
      out.push_back(';');
      put_number(out, rgb.g);
      out.push_back(';');
      put_number(out, rgb.b);
      break;
    }
    case TerminalProfile::Colours::indexed256:
      out += foreground ? "38;5;" : "48;5;";
      put_number(out, VGA_INDEX256[colour]);
      break;
    case TerminalProfile::Colours::ansi16: {
      int ansi = VGA_ANSI16[colour];
      put_number(out, foreground ? (ansi < 8 ? 30 + ansi : 90 + ansi - 8) : 40 + ansi);
      break;
    }
    // The mask drops the bright bit: foreground 12 becomes 4 and gives 31, and set_pen adds bold
    // for the brightness.
    case TerminalProfile::Colours::bbs:
      put_number(out, (foreground ? 30 : 40) + VGA_ANSI16[colour & 0x07]);
      break;
  }
}

// In the bbs colours a bright foreground is bold, and only a reset takes
// bold away again; the reset also takes the background back to black.
bool set_pen(Pen& pen, TerminalProfile::Colours colours, int fg, int bg, std::string& out) {
  // A negative colour means leave that one as it is.
  bool fg_change = fg >= 0 && fg != pen.fg;
  bool bg_change = bg >= 0 && bg != pen.bg;
  if (!fg_change && !bg_change) return false;
  out += "\x1b[";
  bool first = true;
  auto separate = [&] {
    if (!first) out.push_back(';');
    first = false;
  };
  if (colours == TerminalProfile::Colours::bbs) {
    // The reset must come first, since it would undo parameters before it, and a background other
    // than black is then sent again. From bold 14 on 1, asking for fg 7 and bg -1 gives ESC[0;44m.
    if (fg_change && pen.bold && fg < 8) {
      separate();
      out.push_back('0');
      int old_bg = pen.bg;
      pen = Pen{7, 0, false};
      fg_change = fg != 7;
      int wanted_bg = bg >= 0 ? bg : old_bg;
      bg_change = wanted_bg != 0;
      bg = wanted_bg;
    }
    if (fg_change) {
      if (fg >= 8 && !pen.bold) {
        separate();
        out.push_back('1');
        pen.bold = true;
      }
      separate();
      put_colour(out, colours, true, fg);
      pen.fg = fg;
    }
  } else if (fg_change) {
    separate();
    put_colour(out, colours, true, fg);
    pen.fg = fg;
  }
  if (bg_change) {
    separate();
    put_colour(out, colours, false, bg);
    pen.bg = bg;
  }
  out.push_back('m');
  return true;
}
