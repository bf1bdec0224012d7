// The main menu: the logo, the title and the row of role buttons (one for
// each row of the role table, form/roles.h), of which the selected one is
// drawn as a raised key.
#pragma once

#include <algorithm>
#include <array>

#include "form/roles.h"
#include "screen/text_memory.h"

// Mode set, then the whole menu screen with every button plain.
void DRAW_MAIN();

// The bar drawing of role n (1 to ROLE_COUNT): its two neighbours plain,
// then role n raised.
void draw_bar(int role);
// The design's names for each role's bar drawing, as thin calls.
inline void MAIN_1() { draw_bar(1); }
inline void MAIN_2() { draw_bar(2); }
inline void MAIN_3() { draw_bar(3); }
inline void MAIN_4() { draw_bar(4); }
inline void MAIN_5() { draw_bar(5); }
inline void MAIN_6() { draw_bar(6); }

// A button is its label and four cells of frame.
constexpr int button_width(const Role& role) { return static_cast<int>(role.label.size()) + 4; }
constexpr int BUTTON_MAX_WIDTH = [] {
  int widest = 0;
  for (const Role& role : ROLES) widest = std::max(widest, button_width(role));
  return widest;
}();

struct ButtonForm {
  std::array<Cell, BUTTON_MAX_WIDTH> rows[3];  // rows 20, 21, 22; `width` cells used
};

struct MenuButton {
  int width;         // button_width
  int first_cell;    // cell index of its top row on row 20
  ButtonForm plain;  // a single-line box lit from the top left
  ButtonForm raised; // a light-grey key
};

// Role n's button is MENU_BUTTONS[n - 1].
extern const std::array<MenuButton, ROLE_COUNT> MENU_BUTTONS;

constexpr int MENU_SCREEN_CELLS = 23 * SCREEN_COLUMNS;  // rows 0-22
// The menu screen as DRAW_MAIN draws it.
const std::array<Cell, MENU_SCREEN_CELLS>& menu_screen();
