#include "essay/closing_screens.h"

#include <array>
#include <string_view>

#include "essay/contact_block.h"
#include "form/application_name.h"
#include "images/pictures.h"
#include "screen/colour_sweep.h"
#include "screen/console.h"
#include "screen/text_memory.h"

namespace {

constexpr int SEND_TO_CELLS = 1800;  // the picture and 1000 empty cells after it
constexpr int SEND_TO_CELL = cell_index(12, 0);

// Writes `text` into picture row `row` from `column`, coloured by `colour_of`
// (the index within the text in, the attribute out).
template <typename ColourOf>
void write_text(std::array<Cell, SEND_TO_CELLS>& picture, int row, int column, std::string_view text, ColourOf colour_of) {
  for (std::size_t k = 0; k < text.size(); ++k)
    picture[cell_index(row, column + static_cast<int>(k))] =
        make_cell(static_cast<std::uint8_t>(text[k]), colour_of(static_cast<int>(k)));
}

// The log-on name and password shade from light red through red to grey.
std::uint8_t logon_colour(int k) { return k < 2 ? LIGHT_RED : k < 5 ? RED : DARK_GREY; }

const std::array<Cell, SEND_TO_CELLS>& send_to() {
  static const std::array<Cell, SEND_TO_CELLS> picture = [] {
    std::array<Cell, SEND_TO_CELLS> cells{};  // empty cells: code 0, attribute 0
    for (int i = 0; i < images::SEND_TO_ROWS * SCREEN_COLUMNS; ++i) cells[i] = images::send_to_art[i];
    using namespace contact_block;
    write_text(cells, 1, 57, BOARD_NAME, [](int k) { return k < 6 ? LIGHT_RED : k < 13 ? RED : DARK_GREY; });
    write_text(cells, 2, 60, BOARD_LABEL, [](int) { return RED; });
    for (std::size_t k = 0; k < BOARD_PHONE.size(); ++k) {
      bool separator = k == 3 || k == 7;
      cells[cell_index(4, 59 + static_cast<int>(k))] =
          separator ? make_cell(MIDDLE_DOT, RED) : make_cell(static_cast<std::uint8_t>(BOARD_PHONE[k]), DARK_GREY);
    }
    write_text(cells, 6, 59, "Logon using", [](int) { return DARK_GREY; });
    write_text(cells, 7, 57, "username: ", [](int) { return DARK_GREY; });
    write_text(cells, 7, 67, LOGON_USER, logon_colour);
    write_text(cells, 8, 57, "password: ", [](int) { return DARK_GREY; });
    write_text(cells, 8, 67, LOGON_PASSWORD, logon_colour);
    return cells;
  }();
  return picture;
}

struct ClosingLine {
  SweepLine line;
  std::int16_t offset;
};

constexpr ClosingLine end1 = {make_sweep_line("Thank you for completing your application to Morvex.", 14), cell_index(10, 0)};
constexpr ClosingLine end2 = {
    make_sweep_line("In order to get a better idea of your abilities, we require you to include", 3), cell_index(11, 0)};
constexpr ClosingLine end3 = {make_sweep_line("with this application a portfolio of your work.", 16), cell_index(12, 0)};
constexpr ClosingLine end4 = {make_sweep_line("Please send your complete application to:", 19), cell_index(10, 0)};

void sweep(const ClosingLine& closing) {
  SweepLine line = closing.line;
  FANCY_LINE(line.data(), closing.offset);
}

// Artists, musicians, writers and coders send their work along.
bool asks_for_portfolio(int role) { return role >= 1 && role <= 4; }

}  // namespace

void FINISH_APP() {
  CLEAR_BOTTOM();
  sweep(end1);
  if (asks_for_portfolio(BARNUM)) {
    closing_pause();
    sweep(end2);
    closing_pause();
    sweep(end3);
  }
  closing_pause();
  CLEAR_BOTTOM();
  PUTARRAY(send_to().data(), SEND_TO_CELLS, SEND_TO_CELL);
  sweep(end4);
  read_key_press();
}
