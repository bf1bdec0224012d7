#include "tests/support/screen_art.h"

#include <stdexcept>
#include <vector>

#include "terminal/cp437.h"
#include "tests/support/fixture_file.h"
#include "tests/support/vterm_screen.h"

namespace {

std::string glyph(std::uint8_t code) {
  char bytes[4];
  int length = utf8_encode(CP437_TO_UNICODE[code], bytes);
  return std::string(bytes, static_cast<std::size_t>(length));
}

std::size_t utf8_length(const std::string& text) {
  std::size_t count = 0;
  // Continuation bytes (binary 10xxxxxx) are not counted, so a box glyph of three bytes counts as
  // one character.
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

constexpr char HEX[] = "0123456789abcdef";
constexpr char32_t FULL_BLOCK_GLYPH = U'\u2588';

// pc_colour_of() gives -1 for a colour outside the profile, which shows as '?'.
char digit(int colour) { return colour < 0 ? '?' : HEX[colour & 0x0F]; }

}  // namespace

std::string visible_screen_art(const TextScreen& screen, int first_row, int last_row) {
  std::string art;
  for (int row = first_row; row <= last_row; ++row) {
    std::string glyphs, foreground, background;
    for (int column = 0; column < SCREEN_COLUMNS; ++column) {
      Cell cell = screen.cells[cell_index(row, column)];
      std::uint8_t character = cell_character(cell);
      glyphs += glyph(character);
      foreground += cp437_is_blank(character) ? '.' : HEX[cell_attribute(cell) & 0x0F];
      // Only three background bits are kept: attribute 0x9F reads 'f' on '1' here, but 'f' on '9'
      // in screen_art().
      background += character == CP437_FULL_BLOCK ? '.' : HEX[cell_attribute(cell) >> 4 & 0x07];
    }
    art += glyphs + "\n" + foreground + "\n" + background + "\n";
  }
  return art;
}

std::string terminal_screen_art(const VtermScreen& terminal, const TerminalProfile& profile, int first_row,
                                int last_row) {
  std::string art;
  for (int row = first_row; row <= last_row; ++row) {
    std::string glyphs, foreground, background;
    for (int column = 0; column < SCREEN_COLUMNS; ++column) {
      TerminalCell cell = terminal.cell(row, column);
      char bytes[4];
      // utf8_encode fills `bytes` while the arguments are evaluated, before append reads them.
      glyphs.append(bytes, static_cast<std::size_t>(utf8_encode(cell.glyph, bytes)));
      // A no-break space shows nothing either, so it counts as blank.
      bool blank = cell.glyph == U' ' || cell.glyph == U'\u00a0';
      foreground += blank ? '.' : digit(pc_colour_of(cell.fg, true, cell.bold, profile));
      background += cell.glyph == FULL_BLOCK_GLYPH ? '.' : digit(pc_colour_of(cell.bg, false, cell.bold, profile));
    }
    art += glyphs + "\n" + foreground + "\n" + background + "\n";
  }
  return art;
}

std::string screen_art(const TextScreen& screen, int first_row, int last_row) {
  std::string art;
  for (int row = first_row; row <= last_row; ++row) {
    std::string glyphs, foreground, background;
    for (int column = 0; column < SCREEN_COLUMNS; ++column) {
      Cell cell = screen.cells[cell_index(row, column)];
      glyphs += glyph(cell_character(cell));
      foreground += "0123456789abcdef"[cell_attribute(cell) & 0x0F];
      // All four upper bits are kept, so this form tells apart attributes that
      // visible_screen_art() draws alike.
      background += "0123456789abcdef"[cell_attribute(cell) >> 4 & 0x0F];
    }
    art += glyphs + "\n" + foreground + "\n" + background + "\n";
  }
  return art;
}

std::string art_fixture(const std::string& name, const std::string& section) {
  const std::string text = read_fixture(name);
  // The newline belongs to the title, so text after the bracket on the same line prevents a match.
  const std::string title = "[" + section + "]\n";
  std::size_t at = text.find(title);
  if (at == std::string::npos) throw std::runtime_error(name + " has no section " + title);
  // The section runs to the next title or the end of the file; the empty
  // lines that part it from the next are no row of it.
  std::vector<std::string> lines;
  for (std::size_t start = at + title.size(); start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // Any line that starts with '[' ends the section, so no glyph row in a fixture can begin with
    // that character.
    if (!line.empty() && line.front() == '[') break;
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  // A blank row's empty glyph line survives the trimming above because its two colour lines follow
  // it.
  if (lines.size() % 3 != 0) throw std::runtime_error(name + ": section " + section + " is not three lines a row");
  std::string art;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::string line = lines[k];
    if (k % 3 == 0 && utf8_length(line) < static_cast<std::size_t>(SCREEN_COLUMNS))
      line += std::string(SCREEN_COLUMNS - utf8_length(line), ' ');
    art += line + "\n";
  }
  return art;
}
