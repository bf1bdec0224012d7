#include "shell/menu.h"

#include <string_view>

#include "images/pictures.h"
#include "screen/pc_vocabulary.h"

namespace {

constexpr int BUTTON_ROW = 20;
// The buttons stand one cell apart, the row of them in the middle of the
// screen; a row that would not fit stops the build.
constexpr int BUTTON_GAP = 1;
constexpr int BUTTON_ROW_WIDTH = [] {
  int width = (ROLE_COUNT - 1) * BUTTON_GAP;
  for (const Role& role : ROLES) width += button_width(role);
  return width;
}();
static_assert(BUTTON_ROW_WIDTH <= SCREEN_COLUMNS, "the role buttons do not fit in one row of 80 columns");

constexpr std::array<int, ROLE_COUNT> button_columns() {
  std::array<int, ROLE_COUNT> columns{};
  int column = (SCREEN_COLUMNS - BUTTON_ROW_WIDTH) / 2;
  for (int i = 0; i < ROLE_COUNT; ++i) {
    columns[i] = column;
    column += button_width(ROLES[i]) + BUTTON_GAP;
  }
  return columns;
}

// Plain: light falls from the top left, so the top and left edges are bright
// near the corner and the far edges dark.
constexpr ButtonForm plain_form(std::string_view label) {
  const int w = static_cast<int>(label.size()) + 4;
  ButtonForm form{};
  auto& top = form.rows[0];
  auto& middle = form.rows[1];
  auto& bottom = form.rows[2];
  top[0] = make_cell(BOX_TOP_LEFT, WHITE);
  for (int p = 1; p <= w - 2; ++p) top[p] = make_cell(BOX_HORIZONTAL, p <= 2 ? LIGHT_GREY : DARK_GREY);
  top[w - 1] = make_cell(BOX_TOP_RIGHT, DARK_GREY);

  middle[0] = make_cell(BOX_VERTICAL, LIGHT_GREY);
  middle[1] = make_cell(' ', LIGHT_GREY);
  for (int p = 2; p <= w - 2; ++p) {
    int at = p - 2;
    // At p = w - 2 the label has run out, which gives the blank before the right edge.
    middle[p] = make_cell(at < static_cast<int>(label.size()) ? label[at] : ' ', WHITE);
  }
  middle[w - 1] = make_cell(BOX_VERTICAL, LIGHT_GREY);

  bottom[0] = make_cell(BOX_BOTTOM_LEFT, DARK_GREY);
  // The light end of this edge is the two cells beside the right corner: for ARTIST w is 10, so
  // positions 7 and 8.
  for (int p = 1; p <= w - 2; ++p) bottom[p] = make_cell(BOX_HORIZONTAL, p <= w - 4 ? DARK_GREY : LIGHT_GREY);
  bottom[w - 1] = make_cell(BOX_BOTTOM_RIGHT, WHITE);
  return form;
}

// Raised: a light-grey key with a white top edge and a dark shadow below.
constexpr ButtonForm raised_form(std::string_view label) {
  const int w = static_cast<int>(label.size()) + 4;
  ButtonForm form{};
  for (int p = 0; p < w; ++p) {
    form.rows[0][p] = make_cell(BLOCK_LOWER_HALF, WHITE);
    form.rows[2][p] = make_cell(BLOCK_UPPER_HALF, DARK_GREY);
    int at = p - 2;
    if (p < 2)
      form.rows[1][p] = make_cell(' ', WHITE_ON_GREY);
    else
      form.rows[1][p] = make_cell(at < static_cast<int>(label.size()) ? label[at] : ' ', BLACK_ON_GREY);
  }
  return form;
}

constexpr std::array<MenuButton, ROLE_COUNT> build_buttons() {
  constexpr std::array<int, ROLE_COUNT> columns = button_columns();
  std::array<MenuButton, ROLE_COUNT> buttons{};
  for (int i = 0; i < ROLE_COUNT; ++i) {
    std::string_view label = ROLES[i].label;
    buttons[i] = {button_width(ROLES[i]), cell_index(BUTTON_ROW, columns[i]), plain_form(label), raised_form(label)};
  }
  return buttons;
}

constexpr std::string_view TITLE = "A P P L i C A T i O N  G E N E R A T O R";
constexpr int TITLE_ROW = 19, TITLE_COLUMN = 20;
static_assert(TITLE.size() == 40);

void draw_form(const MenuButton& button, const ButtonForm& form) {
  for (int row = 0; row < 3; ++row) PUTARRAY(form.rows[row].data(), button.width, button.first_cell + row * SCREEN_COLUMNS);
}

}  // namespace

constexpr std::array<MenuButton, ROLE_COUNT> MENU_BUTTONS_VALUE = build_buttons();
const std::array<MenuButton, ROLE_COUNT> MENU_BUTTONS = MENU_BUTTONS_VALUE;

const std::array<Cell, MENU_SCREEN_CELLS>& menu_screen() {
  static const std::array<Cell, MENU_SCREEN_CELLS> mainm = [] {
    std::array<Cell, MENU_SCREEN_CELLS> screen{};
    screen.fill(make_cell(' ', LIGHT_GREY));
    for (int i = 0; i < images::LOGO_ROWS * SCREEN_COLUMNS; ++i) screen[i] = images::logo[i];
    for (int k = 0; k < static_cast<int>(TITLE.size()); ++k)
      screen[cell_index(TITLE_ROW, TITLE_COLUMN + k)] = make_cell(TITLE[k], WHITE);
    for (const MenuButton& button : MENU_BUTTONS_VALUE)
      for (int row = 0; row < 3; ++row)
        for (int p = 0; p < button.width; ++p) screen[button.first_cell + cell_index(row, p)] = button.plain.rows[row][p];
    return screen;
  }();
  return mainm;
}

void DRAW_MAIN() {
  SETMODE(3);
  PUTARRAY(menu_screen().data(), MENU_SCREEN_CELLS, 0);
}

// A move along the menu may come from either side, wrapping round at the
// ends: both neighbours go plain, the previous one first unless it is the
// one round the far end (the first role's), then the role is raised.
void draw_bar(int role) {
  const int previous = role == 1 ? ROLE_COUNT : role - 1;
  const int next = role == ROLE_COUNT ? 1 : role + 1;
  for (int neighbour : role == 1 ? std::array{next, previous} : std::array{previous, next})
    draw_form(MENU_BUTTONS[neighbour - 1], MENU_BUTTONS[neighbour - 1].plain);
  draw_form(MENU_BUTTONS[role - 1], MENU_BUTTONS[role - 1].raised);
}
