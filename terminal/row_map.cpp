#include "terminal/row_map.h"

bool row_shows_only_black(const TextScreen& screen, int row, const CellLooks& looks) {
  const Cell* cells = screen.cells + row * SCREEN_COLUMNS;
  return std::all_of(cells, cells + SCREEN_COLUMNS, [&](Cell cell) { return looks(cell).shows_only_black(); });
}

std::optional<RowMap> choose_row_map(const TextScreen& screen, int cursor_row, int columns, int rows,
                                     const CellLooks& looks) {
  if (columns < SCREEN_COLUMNS || rows < SCREEN_ROWS - 1) return std::nullopt;
  if (rows >= SCREEN_ROWS) return RowMap{};
  for (int row = SCREEN_ROWS - 1; row >= 0; --row) {
    if (row != cursor_row && row_shows_only_black(screen, row, looks)) return RowMap::leaving_out(row);
  }
  return std::nullopt;
}
