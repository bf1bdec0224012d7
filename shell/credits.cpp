#include "shell/credits.h"

#include <array>

#include "images/pictures.h"
#include "screen/colour_sweep.h"
#include "screen/console.h"
#include "screen/pc_vocabulary.h"
#include "screen/text_memory.h"

namespace {

struct CreditText {
  SweepLine line;
  std::int16_t offset;  // cell index of the row it is played on
};

// The third line starts in the column in which the handle of the second does.
constexpr CreditText CREDITS[3] = {
    {make_sweep_line(CREDIT_TEXTS[0], 26), cell_index(12, 0)},
    {make_sweep_line(CREDIT_TEXTS[1], 25), cell_index(12, 0)},
    {make_sweep_line(CREDIT_TEXTS[2], 33), cell_index(13, 0)},
};

constexpr int THANK_YOU_COLUMN = 27;
constexpr int FAREWELL_CELLS = 21 * SCREEN_COLUMNS;  // rows 0-20
constexpr std::int16_t BYE_LINE_OFFSET = cell_index(20, 0);

// The farewell picture: the artwork, and on row 20 the thank-you words one
// column to the right, which the sweep covers at once.
const std::array<Cell, FAREWELL_CELLS>& bye_bye() {
  static const std::array<Cell, FAREWELL_CELLS> picture = [] {
    std::array<Cell, FAREWELL_CELLS> cells{};
    cells.fill(make_cell(' ', LIGHT_GREY));
    for (int i = 0; i < images::FAREWELL_ROWS * SCREEN_COLUMNS; ++i) cells[i] = images::farewell[i];
    for (std::size_t k = 0; k < THANK_YOU.size(); ++k)
      cells[cell_index(20, THANK_YOU_COLUMN + 1 + static_cast<int>(k))] = make_cell(THANK_YOU[k], DARK_GREY);
    return cells;
  }();
  return picture;
}

}  // namespace

void STARTING_CREDITS() {
  SweepLine credit_line = CREDITS[0].line;
  SETMODE(3);
  FANCY_LINE(credit_line.data(), CREDITS[0].offset);
  for (int i = 1; i < 3; ++i) {
    credit_line = CREDITS[i].line;  // every cell, characters and attributes
    FANCY_LINE(credit_line.data(), CREDITS[i].offset);
  }
}

void CLOSE_UP() {
  SweepLine bye_line = make_sweep_line(THANK_YOU, THANK_YOU_COLUMN);
  SETMODE(3);
  PUTARRAY(bye_bye().data(), FAREWELL_CELLS, 0);
  FANCY_LINE(bye_line.data(), BYE_LINE_OFFSET);
  CURSOR_AT(0, 22);
  end_program(0);
}
