// The main menu: the logo, the title and the row of six role buttons, of
// which the selected one is drawn as a raised key.
#pragma once

#include <array>

#include "screen/text_memory.h"

// Mode set, then the whole menu screen with all six buttons plain.
void DRAW_MAIN();

// The bar drawings: role n's two neighbours plain, then role n raised.
void MAIN_1();
void MAIN_2();
void MAIN_3();
void MAIN_4();
void MAIN_5();
void MAIN_6();

// The widest button is DISTRO SITE: its label and four cells of frame.
constexpr int BUTTON_MAX_WIDTH = 15;

struct ButtonForm {
  std::array<Cell, BUTTON_MAX_WIDTH> rows[3];  // rows 20, 21, 22; `width` cells used
};

struct MenuButton {
  int width;         // label length + 4
  int first_cell;    // cell index of its top row on row 20
  ButtonForm plain;  // a single-line box lit from the top left
  ButtonForm raised; // a light-grey key
};

// Role n's button is MENU_BUTTONS[n - 1].
extern const std::array<MenuButton, 6> MENU_BUTTONS;

constexpr int MENU_SCREEN_CELLS = 23 * SCREEN_COLUMNS;  // rows 0-22
// The menu screen as DRAW_MAIN draws it.
const std::array<Cell, MENU_SCREEN_CELLS>& menu_screen();
