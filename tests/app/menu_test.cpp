#include "shell/menu.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "app_session.h"

namespace {

// The button table: columns and widths of the six buttons on rows 20-22.
struct ButtonPlace {
  const char* label;
  int first_column, width;
};
constexpr ButtonPlace PLACES[6] = {{"ARTIST", 4, 10},  {"MUSICIAN", 15, 12}, {"WRITER", 28, 10},
                                   {"CODER", 39, 9},   {"COURIER", 49, 11},  {"DISTRO SITE", 61, 15}};

// One button row as text art: a glyph, then the attribute in hex, per cell.
std::string button_row(int role, int row) {
  std::string out;
  const ButtonPlace& b = PLACES[role - 1];
  for (int p = 0; p < b.width; ++p) {
    Cell c = FARPTR[(20 + row) * 80 + b.first_column + p];
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", cell_attribute(c));
    out += std::to_string(cell_character(c)) + ":" + hex + " ";
  }
  return out;
}

// The expected rows of a plain and a raised button, written out from the
// drawing rules cell by cell.
std::array<std::string, 3> expected_button(int role, bool raised) {
  const ButtonPlace& b = PLACES[role - 1];
  const std::string label = b.label;
  const int w = b.width;
  auto cell = [](int ch, int attr) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", attr);
    return std::to_string(ch) + ":" + hex + " ";
  };
  std::array<std::string, 3> rows;
  for (int p = 0; p < w; ++p) {
    int ch = p >= 2 && p - 2 < static_cast<int>(label.size()) ? static_cast<unsigned char>(label[p - 2]) : ' ';
    if (raised) {
      rows[0] += cell(0xDC, 0x0F);
      rows[1] += p < 2 ? cell(' ', 0x7F) : cell(ch, 0x70);
      rows[2] += cell(0xDF, 0x08);
    } else {
      rows[0] += p == 0 ? cell(0xDA, 0x0F) : p == w - 1 ? cell(0xBF, 0x08) : cell(0xC4, p <= 2 ? 0x07 : 0x08);
      rows[1] += p == 0 || p == w - 1 ? cell(0xB3, 0x07) : p == 1 ? cell(' ', 0x07) : cell(ch, 0x0F);
      rows[2] += p == 0 ? cell(0xC0, 0x08) : p == w - 1 ? cell(0xD9, 0x0F) : cell(0xC4, p <= w - 4 ? 0x08 : 0x07);
    }
  }
  return rows;
}

void expect_buttons(int raised_role) {
  for (int role = 1; role <= 6; ++role) {
    auto expected = expected_button(role, role == raised_role);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(button_row(role, row), expected[row]) << "role " << role << " row " << row;
  }
}

using Menu = AppSession;

TEST_F(Menu, DrawMainShowsLogoTitleAndSixPlainButtons) {
  CHARPUT('X', 0x4F, 5, 23);
  DRAW_MAIN();
  expect_buttons(0);
  EXPECT_EQ(screen_row_text(19).substr(20, 40), "A P P L i C A T i O N  G E N E R A T O R");
  EXPECT_EQ(screen_row_colours(19).substr(20, 40), std::string(40, 'f'));
  for (int i = cell_index(19, 20); i < cell_index(19, 60); ++i) EXPECT_EQ(cell_attribute(FARPTR[i]), 0x0F);
  for (int i = 23 * 80; i < 2000; ++i) ASSERT_EQ(FARPTR[i], make_cell(' ', 0x07)) << i;
  // Columns 0-3 and 76-79 of the button rows stay blank on black.
  for (int row = 20; row <= 22; ++row)
    for (int x : {0, 1, 2, 3, 76, 77, 78, 79}) EXPECT_EQ(FARPTR[row * 80 + x], make_cell(' ', 0x07));
  EXPECT_EQ(text_screen.cursor, (CursorPos{0, 0}));
  // No cell of the menu ever blinks.
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(cell_attribute(FARPTR[i]) & 0x80, 0) << i;
}

TEST_F(Menu, EachBarDrawingRaisesItsButtonAndTouchesOnlyItsNeighbours) {
  void (*const bars[6])() = {MAIN_1, MAIN_2, MAIN_3, MAIN_4, MAIN_5, MAIN_6};
  for (int role = 1; role <= 6; ++role) {
    DRAW_MAIN();
    // Mark every cell so that any cell the drawing writes shows.
    for (int i = 0; i < 2000; ++i) FARPTR[i] = make_cell('?', 0x01);
    bars[role - 1]();
    int left = role == 1 ? 6 : role - 1, right = role == 6 ? 1 : role + 1;
    for (int r = 1; r <= 6; ++r) {
      const ButtonPlace& b = PLACES[r - 1];
      bool drawn = r == role || r == left || r == right;
      for (int row = 20; row <= 22; ++row)
        for (int p = 0; p < b.width; ++p)
          EXPECT_EQ(FARPTR[row * 80 + b.first_column + p] == make_cell('?', 0x01), !drawn) << "bar " << role << " button " << r;
    }
    int touched = 0;
    for (int i = 0; i < 2000; ++i) touched += FARPTR[i] != make_cell('?', 0x01);
    EXPECT_EQ(touched, 3 * (PLACES[role - 1].width + PLACES[left - 1].width + PLACES[right - 1].width));
    DRAW_MAIN();
    bars[role - 1]();
    expect_buttons(role);
    Cell before[2000];
    std::copy(FARPTR, FARPTR + 2000, before);
    bars[role - 1]();
    EXPECT_TRUE(std::equal(before, before + 2000, FARPTR)) << "the same bar twice changes nothing";
    EXPECT_EQ(text_screen.cursor, (CursorPos{0, 0}));
  }
}

TEST_F(Menu, GoingLeftFromArtistRedrawsOnlyCourierArtistAndDistroSite) {
  DRAW_MAIN();
  MAIN_1();
  MAIN_6();
  expect_buttons(6);
}

}  // namespace
