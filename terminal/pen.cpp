#include "terminal/pen.h"

#include "terminal/escape_codes.h"
#include "terminal/palette.h"

void put_colour(Sequence& out, TerminalProfile::Colours colours, bool foreground, int colour) {
  switch (colours) {
    case TerminalProfile::Colours::truecolor: {
      Rgb rgb = VGA_RGB[colour];
      out.add(foreground ? "38;2;" : "48;2;").number(rgb.r).add(';').number(rgb.g).add(';').number(rgb.b);
      break;
    }
    case TerminalProfile::Colours::indexed256:
      out.add(foreground ? "38;5;" : "48;5;").number(VGA_INDEX256[colour]);
      break;
    case TerminalProfile::Colours::ansi16: {
      int ansi = VGA_ANSI16[colour];
      out.number(foreground ? (ansi < 8 ? 30 + ansi : 90 + ansi - 8) : 40 + ansi);
      break;
    }
    case TerminalProfile::Colours::bbs:
      out.number((foreground ? 30 : 40) + VGA_ANSI16[colour & 0x07]);
      break;
  }
}

void put_colour(std::string& out, TerminalProfile::Colours colours, bool foreground, int colour) {
  Sequence sequence;
  put_colour(sequence, colours, foreground, colour);
  sequence.append_to(out);
}

// In the bbs colours a bright foreground is bold, and only a reset takes
// bold away again; the reset also takes the background back to black.
bool set_pen(Pen& pen, TerminalProfile::Colours colours, int fg, int bg, std::string& out,
             bool reset_is_grey_on_black) {
  if (pen_suits(pen, fg, bg)) return false;
  bool fg_change = fg >= 0 && fg != pen.fg;
  bool bg_change = bg >= 0 && bg != pen.bg;
  Sequence sequence;
  sequence.add("\x1b[");
  bool first = true;
  auto separate = [&] {
    if (!first) sequence.add(';');
    first = false;
  };
  if (colours == TerminalProfile::Colours::bbs) {
    if (fg_change && pen.bold && fg < 8) {
      separate();
      sequence.add('0');
      int old_bg = pen.bg;
      pen = reset_is_grey_on_black ? Pen{7, 0, false} : Pen{};
      fg_change = fg != pen.fg;
      int wanted_bg = bg >= 0 ? bg : old_bg;
      bg_change = wanted_bg >= 0 && wanted_bg != pen.bg;
      bg = wanted_bg;
    }
    if (fg_change) {
      if (fg >= 8 && !pen.bold) {
        separate();
        sequence.add('1');
        pen.bold = true;
      }
      separate();
      put_colour(sequence, colours, true, fg);
      pen.fg = fg;
    }
  } else if (fg_change) {
    separate();
    put_colour(sequence, colours, true, fg);
    pen.fg = fg;
  }
  if (bg_change) {
    separate();
    put_colour(sequence, colours, false, bg);
    pen.bg = bg;
  }
  sequence.add('m').append_to(out);
  return true;
}
