#include "terminal/limit_line.h"

#include <algorithm>

#include "screen/pc_vocabulary.h"
#include "terminal/row_map.h"

namespace {

// "1 second", "90 seconds", "1 minute", "10 minutes".
std::string duration(std::int64_t seconds) {
  if (seconds >= 60 && seconds % 60 == 0) {
    std::int64_t minutes = seconds / 60;
    return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
  }
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

}  // namespace

std::string limit_warning_text(const LimitWarning& warning) {
  std::string in = duration(warning.seconds_left);
  if (warning.limit == Limit::idle) return "You will be disconnected in " + in + " unless you press a key.";
  return "Your time is nearly up: you will be disconnected in " + in + ".";
}

std::string limit_end_text(Limit limit, std::int64_t idle_ms) {
  if (limit == Limit::idle)
    return "No key for " + duration((idle_ms + 999) / 1000) + ": you have been disconnected. Your answers are kept.";
  return "Your time is up: you have been disconnected. Your answers are kept.";
}

int limit_line_row(const TextScreen& screen, int cursor_row, int terminal_rows, const CellLooks& looks) {
  // The two lowest rows that hide nothing.
  int blank[2] = {-1, -1};
  int count = 0;
  for (int row = SCREEN_ROWS - 1; row >= 0 && count < 2; --row)
    if (row != cursor_row && row_shows_only_black(screen, row, looks)) blank[count++] = row;
  const bool short_terminal = terminal_rows == SCREEN_ROWS - 1;
  if (count == 2 || (count == 1 && !short_terminal)) return blank[0];
  for (int row = SCREEN_ROWS - 1; row > 0; --row)
    if (row != cursor_row && row != blank[0]) return row;
  return SCREEN_ROWS - 1;
}

TextScreen with_limit_line(const TextScreen& screen, std::string_view text, int cursor_row, int terminal_rows,
                           const CellLooks& looks) {
  TextScreen out = screen;
  const int row = limit_line_row(screen, cursor_row, terminal_rows, looks);
  text = text.substr(0, SCREEN_COLUMNS);
  const int from = (SCREEN_COLUMNS - static_cast<int>(text.size())) / 2;
  Cell* cells = out.cells + cell_index(row, 0);
  std::fill(cells, cells + SCREEN_COLUMNS, make_cell(' ', WHITE_ON_RED));
  for (std::size_t k = 0; k < text.size(); ++k)
    cells[from + static_cast<int>(k)] = make_cell(static_cast<std::uint8_t>(text[k]), WHITE_ON_RED);
  return out;
}
