#include "terminal/size_notice.h"

#include <vector>

#include "terminal/escape_codes.h"
#include "screen/text_memory.h"

namespace {

// The notice in forms from the fullest to the shortest; the first that fits
// the terminal is shown.
constexpr int LAST_NOTICE_FORM = 4;

std::vector<std::string> notice_lines(int form, const std::string& need, const std::string& size) {
  switch (form) {
    case 0: return {"This program needs a terminal of at least " + need + ".", "This one is " + size + ": please make it larger."};
    case 1: return {"Please make the terminal", "at least " + need + ".", "It is " + size + " now."};
    case 2: return {"Need " + need, "now " + size};
    case 3: return {need};
    default: return {"!"};
  }
}

// Every screen shows on 80x24, all but a row that is blank on it; only a
// terminal that has 80x24 already (and a screen without such a row) needs
// the 25th row.
std::string size_needed(int columns, int rows) {
  bool has_80x24 = columns >= SCREEN_COLUMNS && rows >= SCREEN_ROWS - 1;
  return std::to_string(SCREEN_COLUMNS) + "x" + std::to_string(has_80x24 ? SCREEN_ROWS : SCREEN_ROWS - 1);
}

}  // namespace

std::string size_notice(int columns, int rows, bool avoid_last_cell) {
  std::string out;
  if (columns <= 0 || rows <= 0) return out;
  std::string size = std::to_string(columns) + "x" + std::to_string(rows);
  std::string need = size_needed(columns, rows);
  std::vector<std::string> lines;
  for (int form = 0;; ++form) {
    lines = notice_lines(form, need, size);
    int count = static_cast<int>(lines.size());
    bool fits = count <= rows;
    for (int k = 0; k < count; ++k) {
      // A line on the bottom row must keep off its last cell, if so asked.
      bool on_last_row = count == rows && k == count - 1;
      int room = columns - (avoid_last_cell && on_last_row ? 1 : 0);
      fits = fits && static_cast<int>(lines[k].size()) <= room;
    }
    if (fits || form == LAST_NOTICE_FORM) break;
  }
  out += "\x1b[0m\x1b[2J";
  int top = (rows - static_cast<int>(lines.size())) / 2;
  for (int k = 0; k < static_cast<int>(lines.size()) && top + k < rows; ++k) {
    std::string line = lines[k].substr(0, static_cast<std::size_t>(columns));
    int row = top + k;
    int left = (columns - static_cast<int>(line.size())) / 2;
    // A terminal that wraps at once would scroll on the bottom-right cell.
    if (avoid_last_cell && row == rows - 1 && left + static_cast<int>(line.size()) == columns) continue;
    put_cup(out, left, row);
    out += line;
  }
  out += CURSOR_HIDE;
  return out;
}
