#include "essay/closing_screens.h"

#include <array>
#include <string_view>

#include "essay/closing_words.h"
#include "essay/plain_closing.h"
#include "form/application_name.h"
#include "form/roles.h"
#include "images/pictures.h"
#include "screen/colour_sweep.h"
#include "screen/console.h"
#include "screen/text_memory.h"
#include "settings/host_settings.h"

namespace {

constexpr int SEND_TO_CELLS = 1800;  // the picture and 1000 empty cells after it
constexpr int SEND_TO_CELL = cell_index(12, 0);

using ClosingPicture = std::array<Cell, SEND_TO_CELLS>;

// Writes `text` into picture row `row` from `column`, coloured by `colour_of`
// (the index within the text in, the attribute out).
template <typename ColourOf>
void write_text(ClosingPicture& picture, int row, int column, std::string_view text, ColourOf colour_of) {
  for (std::size_t k = 0; k < text.size(); ++k)
    picture[cell_index(row, column + static_cast<int>(k))] =
        make_cell(static_cast<std::uint8_t>(text[k]), colour_of(static_cast<int>(k)));
}

// A text that fills its field shades from light red through red to dark
// grey over the given numbers of cells; a shorter one keeps the proportions,
// so that every name ends in grey as the picture's own names do.
auto shading(int field, int light_red, int red, std::string_view text) {
  const int length = static_cast<int>(text.size());
  return [=](int k) {
    return k * field < light_red * length ? LIGHT_RED : k * field < (light_red + red) * length ? RED : DARK_GREY;
  };
}

// The first column of `text` centred in the field of `cells` from `column`.
int centred(int column, std::size_t cells, std::string_view text) {
  return column + static_cast<int>((cells - text.size()) / 2);
}

// The contact block on the right of the picture, from the settings: the
// board's name and label centred in their fields, the log-on name and
// password written on from their labels.
void write_contact_block(ClosingPicture& cells, const HostSettings& settings) {
  const std::string_view name = settings.board_name, label = settings.board_label;
  write_text(cells, 1, centred(57, BOARD_NAME_CELLS, name), name, shading(BOARD_NAME_CELLS, 6, 7, name));
  write_text(cells, 2, centred(60, BOARD_LABEL_CELLS, label), label, [](int) { return RED; });
  for (std::size_t k = 0; k < settings.board_phone.size(); ++k) {
    bool separator = k == 3 || k == 7;
    cells[cell_index(4, 59 + static_cast<int>(k))] =
        separator ? make_cell(MIDDLE_DOT, RED)
                  : make_cell(static_cast<std::uint8_t>(settings.board_phone[k]), DARK_GREY);
  }
  write_text(cells, 6, 59, "Logon using", [](int) { return DARK_GREY; });
  write_text(cells, 7, 57, "username: ", [](int) { return DARK_GREY; });
  write_text(cells, 7, 67, settings.logon_user, shading(LOGON_CELLS, 2, 3, settings.logon_user));
  write_text(cells, 8, 57, "password: ", [](int) { return DARK_GREY; });
  write_text(cells, 8, 67, settings.logon_password, shading(LOGON_CELLS, 2, 3, settings.logon_password));
}

// The artwork, then empty cells (code 0, attribute 0) to the image's end.
ClosingPicture picture_of(const Cell* art) {
  ClosingPicture cells{};
  for (int i = 0; i < images::SEND_TO_ROWS * SCREEN_COLUMNS; ++i) cells[i] = art[i];
  return cells;
}

// Where a run at home sends the application.
ClosingPicture send_to(const HostSettings& settings) {
  ClosingPicture cells = picture_of(images::send_to_art);
  write_contact_block(cells, settings);
  return cells;
}

// A hosted run has delivered the application already: the same block says
// whom to ask about it.
ClosingPicture received(const HostSettings& settings) {
  ClosingPicture cells = picture_of(images::received_art);
  constexpr std::string_view heading = closing_words::FOR_QUESTIONS;
  write_text(cells, 0, centred(57, BOARD_NAME_CELLS, heading), heading, [](int) { return DARK_GREY; });
  write_contact_block(cells, settings);
  return cells;
}

struct ClosingLine {
  SweepLine line;
  std::int16_t offset;
};

// A line centred on its row, as every closing line is.
constexpr ClosingLine closing_line(std::string_view text, int row) {
  return {make_sweep_line(text, (SCREEN_COLUMNS - static_cast<int>(text.size())) / 2),
          static_cast<std::int16_t>(cell_index(row, 0))};
}

constexpr ClosingLine end1 = {make_sweep_line(closing_words::THANKS, 14), cell_index(10, 0)};
constexpr ClosingLine end2 = {
    make_sweep_line(closing_words::PORTFOLIO_1, 3), cell_index(11, 0)};
constexpr ClosingLine end3 = {make_sweep_line(closing_words::PORTFOLIO_2, 16), cell_index(12, 0)};
constexpr ClosingLine end4 = {make_sweep_line(closing_words::SEND_TO, 19), cell_index(10, 0)};

// Under the door wrapper the application is in the group's spool the moment
// it is saved, and a portfolio cannot come along with it.
constexpr ClosingLine hosted_end2 =
    closing_line(closing_words::HOSTED_PORTFOLIO_1, 11);
constexpr ClosingLine hosted_end3 = closing_line(closing_words::HOSTED_PORTFOLIO_2, 12);
constexpr int PORTFOLIO_TO_ROW = 13;
constexpr ClosingLine hosted_end4 = closing_line(closing_words::RECEIVED, 10);

void sweep(const ClosingLine& closing) {
  SweepLine line = closing.line;
  FANCY_LINE(line.data(), closing.offset);
}

// The portfolio request: at home as the group always asked it; hosted, only
// when the settings say where the work goes, and with that address.
void ask_for_portfolio(const HostSettings& settings) {
  if (!settings.hosted) {
    closing_pause();
    sweep(end2);
    closing_pause();
    sweep(end3);
    return;
  }
  if (settings.portfolio_to.empty()) return;
  closing_pause();
  sweep(hosted_end2);
  closing_pause();
  sweep(hosted_end3);
  closing_pause();
  sweep(closing_line(settings.portfolio_to, PORTFOLIO_TO_ROW));
}

}  // namespace

void FINISH_APP() {
  const HostSettings& settings = run_settings();
  if (plain_console()) {
    say_closing_words(settings);
    return;
  }
  CLEAR_BOTTOM();
  sweep(end1);
  if (asks_for_portfolio(BARNUM)) ask_for_portfolio(settings);
  closing_pause();
  CLEAR_BOTTOM();
  PUTARRAY((settings.hosted ? received(settings) : send_to(settings)).data(), SEND_TO_CELLS, SEND_TO_CELL);
  sweep(settings.hosted ? hosted_end4 : end4);
  read_key_press();
}
