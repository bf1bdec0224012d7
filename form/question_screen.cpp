#include "form/question_screen.h"

#include <array>

#include "form/application_file.h"
#include "images/pictures.h"
#include "screen/console.h"

namespace {

constexpr int LINE_CELL = cell_index(ANSWER_FIELD_ROW, 0);
constexpr int QUESTION_BOX_CELL = cell_index(14, 20);
// The end cell is exclusive: two rows of 80 plus 40 columns make 200 cells.
constexpr int QUESTION_BOX_CELLS = cell_index(16, 60) - QUESTION_BOX_CELL;

// Row 15: the 40 dots of the answer field in columns 20-59.
constexpr std::array<Cell, SCREEN_COLUMNS> line = [] {
  std::array<Cell, SCREEN_COLUMNS> cells{};
  for (int x = 0; x < SCREEN_COLUMNS; ++x)
    cells[x] = x >= 20 && x <= 59 ? make_cell(MIDDLE_DOT, DARK_GREY) : make_cell(' ', LIGHT_GREY);
  return cells;
}();

// The upper rule's colours by column 20-59: light red at both ends, through
// red, to dark grey in the middle. The lower rule swaps light red and dark grey.
constexpr std::array<std::uint8_t, 40> UPPER_RULE = [] {
  std::array<std::uint8_t, 40> a{};
  auto set = [&](int from, int to, std::uint8_t attribute) {
    for (int x = from; x <= to; ++x) a[x - 20] = attribute;
  };
  set(20, 22, LIGHT_RED); set(23, 23, RED); set(24, 24, LIGHT_RED); set(25, 25, RED);
  set(26, 26, LIGHT_RED); set(27, 29, RED); set(30, 30, DARK_GREY); set(31, 31, RED);
  set(32, 32, DARK_GREY); set(33, 33, RED); set(34, 45, DARK_GREY); set(46, 46, RED);
  set(47, 47, DARK_GREY); set(48, 48, RED); set(49, 49, DARK_GREY); set(50, 52, RED);
  set(53, 53, LIGHT_RED); set(54, 54, RED); set(55, 55, LIGHT_RED); set(56, 56, RED);
  set(57, 59, LIGHT_RED);
  return a;
}();

// Red passes through unchanged: column 20 turns from light red to dark grey, column 34 the other
// way, and column 23 stays red.
constexpr std::uint8_t swap_light_red_and_dark_grey(std::uint8_t attribute) {
  return attribute == LIGHT_RED ? DARK_GREY : attribute == DARK_GREY ? LIGHT_RED : attribute;
}

// From row 14 column 20 to row 16 column 59: upper rule, the dotted row,
// lower rule.
constexpr std::array<Cell, QUESTION_BOX_CELLS> question_bar = [] {
  // One run of cells wraps over three rows, so the margins between are filled too: 0-39 upper
  // rule, 40-59 right margin of row 14, 60-139 all of row 15, 140-159 left margin of row 16,
  // 160-199 lower rule.
  std::array<Cell, QUESTION_BOX_CELLS> cells{};
  for (int k = 0; k < 40; ++k) cells[k] = make_cell(BOX_HORIZONTAL, UPPER_RULE[k]);
  for (int k = 40; k < 60; ++k) cells[k] = make_cell(' ', LIGHT_GREY);
  for (int k = 0; k < 80; ++k) cells[60 + k] = line[k];
  for (int k = 140; k < 160; ++k) cells[k] = make_cell(' ', LIGHT_GREY);
  for (int k = 0; k < 40; ++k) cells[160 + k] = make_cell(BOX_HORIZONTAL, swap_light_red_and_dark_grey(UPPER_RULE[k]));
  return cells;
}();

}  // namespace

void QUESTION_SCREEN() {
  SETMODE(3);
  PUTARRAY(images::question_banner, images::QUESTION_BANNER_ROWS * SCREEN_COLUMNS, 0);
  PUTARRAY(question_bar.data(), QUESTION_BOX_CELLS, QUESTION_BOX_CELL);
}

void CLEAR_LINE() { PUTARRAY(line.data(), SCREEN_COLUMNS, LINE_CELL); }

void GET_ANSWER() {
  char answer[ANSWER_CAPACITY];
  read_line(answer, sizeof answer);
  record_typed_answer(answer);
  CLEAR_LINE();
}

void record_typed_answer(const char* answer) {
  FPTR.write(answer);
  FPTR.sync();
}

void show_question(const QuestionBar& bar) {
  PUTARRAY(bar.data(), SCREEN_COLUMNS, QUESTION_BAR_CELL);
  CURSOR_AT(ANSWER_FIELD_COLUMN, ANSWER_FIELD_ROW);
}
