#include "essay/essay_screen.h"

#include <string_view>

namespace {

// The box's pieces, named short so that the table below reads as the box.
constexpr std::uint8_t TOP_LEFT = BOX_TOP_LEFT, TOP_RIGHT = BOX_TOP_RIGHT, BOTTOM_LEFT = BOX_BOTTOM_LEFT,
                       BOTTOM_RIGHT = BOX_BOTTOM_RIGHT, HORIZONTAL = BOX_HORIZONTAL, VERTICAL = BOX_VERTICAL;

// A stretch of text and the colour of each of its columns, row by row.
struct Run {
  int row, column;
  std::string_view text;
  std::uint8_t attribute;
};

constexpr Run ESSAY_RUNS[] = {
    {10, 4, "No", LIGHT_RED},
    {10, 6, "w, ", RED},
    {10, 9, "tell us why you want to join Morvex, and why we should accept ", DARK_GREY},
    {10, 71, "yo", RED},
    {10, 73, "u.", LIGHT_RED},
    {24, 14, "<", DARK_GREY},
    {24, 15, "ESC", RED},
    {24, 18, "> to abort application, <", DARK_GREY},
    {24, 43, "CTRL", RED},
    {24, 47, ">-", DARK_GREY},
    {24, 49, "Z ", RED},
    {24, 51, "to end and save", DARK_GREY},
};

// The box is marked only at its corners: short pieces on rows 12 and 22 and
// the side lines on rows 13 and 21.
struct Piece {
  int row, column;
  std::uint8_t character, attribute;
};

constexpr Piece BOX_PIECES[] = {
    {12, 4, TOP_LEFT, LIGHT_RED},     {12, 5, HORIZONTAL, DARK_GREY},  {12, 6, HORIZONTAL, DARK_GREY},
    {12, 7, HORIZONTAL, DARK_GREY},   {12, 72, HORIZONTAL, DARK_GREY}, {12, 73, HORIZONTAL, DARK_GREY},
    {12, 74, HORIZONTAL, DARK_GREY},  {12, 75, TOP_RIGHT, LIGHT_RED},  {13, 4, VERTICAL, DARK_GREY},
    {13, 75, VERTICAL, DARK_GREY},    {21, 4, VERTICAL, DARK_GREY},    {21, 75, VERTICAL, DARK_GREY},
    {22, 4, BOTTOM_LEFT, LIGHT_RED},  {22, 5, HORIZONTAL, DARK_GREY},  {22, 6, HORIZONTAL, DARK_GREY},
    {22, 7, HORIZONTAL, DARK_GREY},   {22, 72, HORIZONTAL, DARK_GREY}, {22, 73, HORIZONTAL, DARK_GREY},
    {22, 74, HORIZONTAL, DARK_GREY},  {22, 75, BOTTOM_RIGHT, LIGHT_RED},
};

constexpr int index_of(int row, int column) { return cell_index(row, column) - ESSAY_SCREEN_CELL; }

}  // namespace

constexpr std::array<Cell, ESSAY_SCREEN_CELLS> essay_screen_value = [] {
  std::array<Cell, ESSAY_SCREEN_CELLS> cells{};
  cells.fill(make_cell(' ', LIGHT_GREY));
  for (const Run& run : ESSAY_RUNS)
    for (std::size_t k = 0; k < run.text.size(); ++k)
      cells[index_of(run.row, run.column + static_cast<int>(k))] = make_cell(static_cast<std::uint8_t>(run.text[k]), run.attribute);
  for (const Piece& piece : BOX_PIECES) cells[index_of(piece.row, piece.column)] = make_cell(piece.character, piece.attribute);
  return cells;
}();

const std::array<Cell, ESSAY_SCREEN_CELLS> essay_screen = essay_screen_value;
