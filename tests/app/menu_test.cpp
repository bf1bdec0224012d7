#include "shell/menu.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "app_session.h"
#include "tests/support/screen_art.h"

namespace {

// Where role n's button stands on rows 20-22, from the menu's own table:
// the fixture compared below holds the places that matter on screen.
struct ButtonPlace {
  int first_column, width;
};
ButtonPlace place(int role) {
  const MenuButton& button = MENU_BUTTONS[role - 1];
  return {button.first_cell % SCREEN_COLUMNS, button.width};
}

// Rows 20-22 against the fixture: every button plain, or one raised.
void expect_buttons(int raised_role) {
  const std::string section = raised_role == 0 ? "all plain" : "raised " + std::to_string(raised_role);
  EXPECT_EQ(screen_art(text_screen, 20, 22), art_fixture("menu_buttons.txt", section)) << section;
}

using Menu = AppSession;

TEST_F(Menu, DrawMainShowsLogoTitleAndEveryButtonPlain) {
  CHARPUT('X', 0x4F, 5, 23);
  DRAW_MAIN();
  expect_buttons(0);
  EXPECT_EQ(screen_row_text(19).substr(20, 40), "A P P L i C A T i O N  G E N E R A T O R");
  EXPECT_EQ(screen_row_colours(19).substr(20, 40), std::string(40, 'f'));
    for (int i = cell_index(23, 0); i < SCREEN_CELLS; ++i) ASSERT_EQ(FARPTR[i], make_cell(' ', LIGHT_GREY)) << i;
  EXPECT_EQ(text_screen.cursor, (CursorPos{0, 0}));
  // No cell of the menu ever blinks.
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(cell_attribute(FARPTR[i]) & 0x80, 0) << i;
}

TEST_F(Menu, EachBarDrawingRaisesItsButtonAndTouchesOnlyItsNeighbours) {
  for (int role = 1; role <= ROLE_COUNT; ++role) {
    DRAW_MAIN();
    // Mark every cell so that any cell the drawing writes shows.
    for (int i = 0; i < 2000; ++i) FARPTR[i] = make_cell('?', 0x01);
    draw_bar(role);
    int left = role == 1 ? ROLE_COUNT : role - 1, right = role == ROLE_COUNT ? 1 : role + 1;
    for (int r = 1; r <= ROLE_COUNT; ++r) {
      const ButtonPlace b = place(r);
      bool drawn = r == role || r == left || r == right;
      for (int row = 20; row <= 22; ++row)
        for (int p = 0; p < b.width; ++p)
          EXPECT_EQ(FARPTR[cell_index(row, b.first_column + p)] == make_cell('?', 0x01), !drawn) << "bar " << role << " button " << r;
    }
    int touched = 0;
    for (int i = 0; i < 2000; ++i) touched += FARPTR[i] != make_cell('?', 0x01);
    EXPECT_EQ(touched, 3 * (place(role).width + place(left).width + place(right).width));
    DRAW_MAIN();
    draw_bar(role);
    expect_buttons(role);
    Cell before[2000];
    std::copy(FARPTR, FARPTR + 2000, before);
    draw_bar(role);
    EXPECT_TRUE(std::equal(before, before + 2000, FARPTR)) << "the same bar twice changes nothing";
    EXPECT_EQ(text_screen.cursor, (CursorPos{0, 0}));
  }
}

TEST_F(Menu, GoingLeftFromTheFirstRoleRaisesTheLast) {
  DRAW_MAIN();
  draw_bar(1);
  draw_bar(ROLE_COUNT);
  expect_buttons(ROLE_COUNT);
}

}  // namespace
