#include "tests/support/vterm_screen.h"

#include <vterm.h>

#include <algorithm>
#include <cstdio>

#include "terminal/cp437.h"

// libvterm calls back with plain function pointers; these reach the screen.
struct VtermCallbacks {
  // Of the properties libvterm reports, only the cursor's visibility is kept; the others are
  // accepted and dropped.
  static int settermprop(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<VtermScreen*>(user)->cursor_visible_ = value->boolean;
    return 1;
  }
  // Answers to status queries pile up in replies_ until take_replies() fetches them.
  static void output(const char* bytes, size_t length, void* user) {
    static_cast<VtermScreen*>(user)->replies_.append(bytes, length);
  }
};

namespace {

// libvterm keeps the pointer to this table and not a copy, so the table has to outlive every
// VtermScreen.
const VTermScreenCallbacks screen_callbacks = [] {
  VTermScreenCallbacks callbacks{};
  callbacks.settermprop = &VtermCallbacks::settermprop;
  return callbacks;
}();

std::string utf8_of(char32_t code_point) {
  char bytes[4];
  return std::string(bytes, static_cast<std::size_t>(utf8_encode(code_point, bytes)));
}

}  // namespace

VtermScreen::VtermScreen(int rows, int columns, TerminalModel model) : model_(model), rows_(rows), columns_(columns) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &VtermCallbacks::output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &screen_callbacks, this);
  vterm_screen_reset(screen_, 1);
}

// This frees the screen and state layers as well; screen_ belongs to vt_ and must not be freed by
// itself.
VtermScreen::~VtermScreen() { vterm_free(vt_); }

void VtermScreen::feed(std::string_view bytes) {
  if (model_.erase_takes_background && !model_.shifts_open_default_cells) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    return;
  }
  feed_modelled(bytes);
}

// libvterm fills what it erases with the pen's background: each sequence the
// model fills otherwise is fed with the background reset to the default
// around it, and the pen's own set again after. Sequences are taken whole
// from one feed, as the renderer sends them.
void VtermScreen::feed_modelled(std::string_view bytes) {
  std::string_view defaulted = model_.erase_takes_background ? "@P" : "@PJKXLM";
  std::size_t from = 0;
  for (std::size_t k = 0; k + 1 < bytes.size(); ++k) {
    if (bytes[k] != '\x1b' || bytes[k + 1] != '[') continue;
    std::size_t end = k + 2;
    while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
    if (end >= bytes.size()) break;
    bool private_mode = end > k + 2 && bytes[k + 2] == '?';
    if (private_mode || defaulted.find(bytes[end]) == std::string_view::npos) {
      k = end;
      continue;
    }
    vterm_input_write(vt_, bytes.data() + from, k - from);
    VTermValue pen_background{};
    vterm_state_get_penattr(vterm_obtain_state(vt_), VTERM_ATTR_BACKGROUND, &pen_background);
    std::string around = "\x1b[49m" + std::string(bytes.substr(k, end + 1 - k));
    VTermColor colour = pen_background.color;
    if (VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
      around += "\x1b[49m";
    } else if (VTERM_COLOR_IS_INDEXED(&colour)) {
      around += "\x1b[48;5;" + std::to_string(colour.indexed.idx) + "m";
    } else {
      around += "\x1b[48;2;" + std::to_string(colour.rgb.red) + ";" + std::to_string(colour.rgb.green) + ";" +
                std::to_string(colour.rgb.blue) + "m";
    }
    vterm_input_write(vt_, around.data(), around.size());
    from = k = end;
    ++from;
  }
  vterm_input_write(vt_, bytes.data() + from, bytes.size() - from);
}

void VtermScreen::feed_cp437(std::string_view bytes) {
  std::string utf8;
  utf8.reserve(bytes.size() * 2);
  for (char c : bytes) {
    auto byte = static_cast<std::uint8_t>(c);
    // Bytes below 0x80 pass unchanged, so that escape sequences and line ends still work as
    // controls. Higher ones become UTF-8, which the emulator was set to read: 0xC4 turns into
    // U+2500, sent as E2 94 80.
    if (byte < 0x80) {
      utf8.push_back(c);
    } else {
      utf8 += utf8_of(CP437_TO_UNICODE[byte]);
    }
  }
  feed(utf8);
}

void VtermScreen::resize(int rows, int columns) {
  // The loops over rows and columns run to these two, so they have to change together with
  // libvterm's size.
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
}

TerminalCell VtermScreen::cell(int row, int column) const {
  VTermScreenCell raw{};
  vterm_screen_get_cell(screen_, VTermPos{row, column}, &raw);
  TerminalCell cell;
  cell.glyph = raw.chars[0] == 0 ? U' ' : static_cast<char32_t>(raw.chars[0]);
  cell.bold = raw.attrs.bold;
  cell.blink = raw.attrs.blink;
  cell.reverse = raw.attrs.reverse;
  cell.underline = raw.attrs.underline != 0;
  auto convert = [this](VTermColor colour, bool foreground) {
    TerminalColour out;
    bool is_default = foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour);
    if (model_.colours == 0) is_default = true;
    bool beyond = !is_default && model_.colours <= 16 && (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx >= 16);
    if (beyond) {
      out.kind = TerminalColour::Kind::rgb;
      out.rgb = Rgb{1, 2, 3};  // the terminal knows no such colour: none of ours
      return out;
    }
    if (is_default && model_.theme_colours) {
      out.kind = TerminalColour::Kind::rgb;
      out.rgb = foreground ? model_.theme_foreground : model_.theme_background;
      return out;
    }
    if (is_default) {
      out.kind = TerminalColour::Kind::default_colour;
    } else if (VTERM_COLOR_IS_INDEXED(&colour)) {
      out.kind = TerminalColour::Kind::indexed;
      out.index = colour.indexed.idx;
    } else {
      out.kind = TerminalColour::Kind::rgb;
    }
    vterm_screen_convert_color_to_rgb(screen_, &colour);
    out.rgb = Rgb{colour.rgb.red, colour.rgb.green, colour.rgb.blue};
    return out;
  };
  cell.fg = convert(raw.fg, true);
  cell.bg = convert(raw.bg, false);
  return cell;
}

CursorPos VtermScreen::cursor() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  // libvterm gives row and column, CursorPos takes x first.
  return CursorPos{pos.col, pos.row};
}

std::string VtermScreen::row_text(int row) const {
  std::string text;
  // Each column adds its glyph, so the text keeps its trailing spaces up to the full width.
  for (int column = 0; column < columns_; ++column) text += utf8_of(glyph(row, column));
  return text;
}

std::vector<std::string> VtermScreen::text_rows() const {
  std::vector<std::string> rows;
  for (int row = 0; row < rows_; ++row) rows.push_back(row_text(row));
  return rows;
}

std::string VtermScreen::text() const {
  std::string all;
  for (int row = 0; row < rows_; ++row) {
    if (row > 0) all.push_back('\n');
    all += row_text(row);
  }
  return all;
}

// Rows are searched one at a time, so text that wraps onto the next row is not found.
bool VtermScreen::shows(std::string_view utf8) const {
  for (int row = 0; row < rows_; ++row)
    if (row_text(row).find(utf8) != std::string::npos) return true;
  return false;
}

std::string VtermScreen::take_replies() {
  std::string replies;
  // The swap leaves replies_ empty, so each reply is handed out once and is not sent to the
  // program again.
  replies.swap(replies_);
  return replies;
}

// ------------------------------------------------------------- comparison

int pc_colour_of(const TerminalColour& colour, bool foreground, bool bold, const TerminalProfile& profile) {
  using Colours = TerminalProfile::Colours;
  // Backgrounds are matched against the first eight colours only, so a bright background gives -1
  // unless its value equals one of theirs.
  int limit = foreground ? 16 : 8;
  // The lowest PC colour that matches wins; -1 stands for none.
  auto find = [limit](auto&& matches) {
    for (int pc = 0; pc < limit; ++pc)
      if (matches(pc)) return pc;
    return -1;
  };
  bool ansi = profile.colours == Colours::ansi16 || profile.colours == Colours::bbs;
  // The 16-colour and BBS profiles take a default colour as light grey (7) on black (0). Under the
  // other profiles it matches no PC colour.
  if (colour.kind == TerminalColour::Kind::default_colour) return ansi ? (foreground ? 7 : 0) : -1;
  switch (profile.colours) {
    case Colours::truecolor:
      if (colour.kind != TerminalColour::Kind::rgb) return -1;
      return find([&](int pc) { return VGA_RGB[pc] == colour.rgb; });
    case Colours::indexed256:
      if (colour.kind != TerminalColour::Kind::indexed) return -1;
      return find([&](int pc) { return VGA_INDEX256[pc] == colour.index; });
    case Colours::ansi16:
      if (colour.kind != TerminalColour::Kind::indexed) return -1;
      return find([&](int pc) { return VGA_ANSI16[pc] == colour.index; });
    case Colours::bbs: {
      if (colour.kind != TerminalColour::Kind::indexed || colour.index > 7) return -1;
      // Here bold carries the brightness: index 4 with bold is looked up as 12, without it as 4.
      // Bold does not touch the background.
      int index = colour.index + (foreground && bold ? 8 : 0);
      return find([&](int pc) { return VGA_ANSI16[pc] == index; });
    }
  }
  return -1;
}

char32_t expected_glyph(std::uint8_t character, const TerminalProfile& profile) {
  if (cp437_is_blank(character)) return U' ';
  // Under the raw code page 437 profile the glyph expected is that of the byte cp437_raw_safe()
  // returns, which need not be the character in the cell.
  if (profile.glyphs == TerminalProfile::Glyphs::cp437) return CP437_TO_UNICODE[cp437_raw_safe(character)];
  return CP437_TO_UNICODE[character];
}

namespace {

constexpr char32_t FULL_BLOCK = U'\u2588';

struct ShownColours {
  int fg, bg;
};

ShownColours shown_colours(const TerminalCell& cell, const TerminalProfile& profile) {
  return {pc_colour_of(cell.fg, true, cell.bold, profile), pc_colour_of(cell.bg, false, false, profile)};
}

char colour_digit(int colour) { return colour < 0 ? '?' : "0123456789ABCDEF"[colour]; }

}  // namespace

bool visibly_equal(const TerminalCell& shown, Cell cell, const TerminalProfile& profile) {
  if (shown.blink || shown.reverse || shown.underline) return false;
  // Bold is part of the colour under the BBS profile; under any other it is a difference in
  // itself.
  if (shown.bold && profile.colours != TerminalProfile::Colours::bbs) return false;
  char32_t glyph = expected_glyph(cell_character(cell), profile);
  if (shown.glyph != glyph) return false;
  ShownColours colours = shown_colours(shown, profile);
  int fg = cell_attribute(cell) & 0x0F;
  // The top attribute bit is left out of the comparison: 0x9E expects foreground 14 on background
  // 1.
  int bg = (cell_attribute(cell) >> 4) & 0x07;
  // A blank hides its foreground and a full block its background, so a mismatch there does not
  // count.
  if (glyph != U' ' && colours.fg != fg) return false;
  if (glyph != FULL_BLOCK && colours.bg != bg) return false;
  return true;
}

std::string screen_differences(const VtermScreen& terminal, const TextScreen& expected,
                               const TerminalProfile& profile, int left_out_row, CursorPos origin) {
  // A negative left_out_row compares the whole screen; otherwise the terminal may be one row
  // shorter. The size is checked before any cell is read, so that the loops stay inside the
  // terminal.
  int rows_needed = left_out_row < 0 ? SCREEN_ROWS : SCREEN_ROWS - 1;
  if (terminal.rows() < origin.y + rows_needed || terminal.columns() < origin.x + SCREEN_COLUMNS)
    return "the terminal is smaller than 80x" + std::to_string(rows_needed) + " from its origin\n";
  // The terminal's cell that shows the screen's.
  auto shown_cell = [&](int row, int column) { return terminal.cell(origin.y + row, origin.x + column); };
  std::string report;
  int differing_cells = 0;
  int rows_shown = 0;
  constexpr int MAX_ROWS_SHOWN = 6;
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    if (row == left_out_row) continue;
    // Rows below the one left out sit one higher on the terminal: with row 10 left out, row 9 is
    // compared with 9 and row 11 with 10.
    int shown_row = left_out_row >= 0 && row > left_out_row ? row - 1 : row;
    std::string marks(SCREEN_COLUMNS, ' ');
    bool differs = false;
    for (int column = 0; column < SCREEN_COLUMNS; ++column) {
      Cell want = expected.cells[cell_index(row, column)];
      if (!visibly_equal(shown_cell(shown_row, column), want, profile)) {
        marks[column] = '^';
        differs = true;
        ++differing_cells;
      }
    }
    // The count goes up for every differing row, printed or not. With eight of them six are
    // printed, and the final count of eight brings the "more rows" line.
    if (!differs || rows_shown++ >= MAX_ROWS_SHOWN) continue;
    std::string model_glyphs, model_fg, model_bg, shown_glyphs, shown_fg, shown_bg;
    for (int column = 0; column < SCREEN_COLUMNS; ++column) {
      Cell want = expected.cells[cell_index(row, column)];
      model_glyphs += utf8_of(expected_glyph(cell_character(want), profile));
      // A colour that cannot be seen shows as '.', on both sides.
      char32_t want_glyph = expected_glyph(cell_character(want), profile);
      model_fg.push_back(want_glyph == U' ' ? '.' : colour_digit(cell_attribute(want) & 0x0F));
      model_bg.push_back(want_glyph == FULL_BLOCK ? '.' : colour_digit((cell_attribute(want) >> 4) & 0x07));
      TerminalCell shown = shown_cell(shown_row, column);
      ShownColours colours = shown_colours(shown, profile);
      shown_glyphs += utf8_of(shown.glyph);
      // 'b' marks bold where the profile has no use for it and '*' marks blinking; both come
      // before '.', so they show on blanks too.
      shown_fg.push_back(shown.bold && profile.colours != TerminalProfile::Colours::bbs ? 'b'
                         : shown.blink                                                 ? '*'
                         : shown.glyph == U' '                                         ? '.'
                                                                                       : colour_digit(colours.fg));
      shown_bg.push_back(shown.glyph == FULL_BLOCK ? '.' : colour_digit(colours.bg));
    }
    char label[16];
    std::snprintf(label, sizeof label, "row %2d ", row);
    // Seven spaces match the width of "row %2d ", which keeps the colour lines and marks under
    // their glyphs.
    std::string indent(7, ' ');
    report += label + model_glyphs + " | " + shown_glyphs + "\n";
    report += indent + model_fg + " | " + shown_fg + "  fg\n";
    report += indent + model_bg + " | " + shown_bg + "  bg\n";
    report += indent + marks + " | " + marks + "\n";
  }
  if (differing_cells == 0) return {};
  std::string header = std::to_string(differing_cells) +
                       " cells differ (text memory on the left, terminal on the right):\n";
  if (rows_shown > MAX_ROWS_SHOWN) report += "... and more rows\n";
  return header + report;
}

::testing::AssertionResult shows_text_screen(const VtermScreen& terminal, const TextScreen& expected,
                                             const TerminalProfile& profile, int left_out_row, CursorPos origin) {
  // The report doubles as the failure message, so a failing assertion prints both pictures.
  std::string differences = screen_differences(terminal, expected, profile, left_out_row, origin);
  if (differences.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differences;
}

std::string margin_differences(const VtermScreen& terminal, CursorPos origin, int rows,
                               const TerminalProfile& profile) {
  std::string report;
  int found = 0;
  for (int row = 0; row < terminal.rows(); ++row) {
    for (int column = 0; column < terminal.columns(); ++column) {
      // The screen covers `rows` rows from origin.y and SCREEN_COLUMNS columns from origin.x, the
      // end excluded: origin.y 2 with 25 rows covers 2 to 26.
      bool in_screen = row >= origin.y && row < origin.y + rows && column >= origin.x &&
                       column < origin.x + SCREEN_COLUMNS;
      if (in_screen) continue;
      TerminalCell cell = terminal.cell(row, column);
      bool blank = cell.glyph == U' ' || cell.glyph == 0;
      // A reversed blank would show its foreground colour, so it counts as found even on black. A
      // default background passes only where pc_colour_of() takes it as 0.
      if (blank && pc_colour_of(cell.bg, false, false, profile) == 0 && !cell.reverse) continue;
      // All cells found are counted, but only the first four are described, so a wholly wrong
      // margin does not flood the report.
      if (found++ < 4)
        report += "row " + std::to_string(row) + " column " + std::to_string(column) + " shows " +
                  utf8_of(cell.glyph) + " on " + colour_digit(pc_colour_of(cell.bg, false, false, profile)) + "\n";
    }
  }
  if (found == 0) return {};
  return std::to_string(found) + " cells of the margins are not black blanks:\n" + report;
}
