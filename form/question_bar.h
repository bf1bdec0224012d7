// A question bar: the question centred on row 13, lit at both ends.
#pragma once

#include <array>
#include <string_view>

#include "screen/text_memory.h"

using QuestionBar = std::array<Cell, SCREEN_COLUMNS>;

// Counting only the text's non-blank characters, the first and the last are
// light red, the second, the third and the last but one red, the others dark
// grey; a blank inside the text takes the colour of the cell before it.
//
//   "Are you a SysOp?"  ->  A r e   y o u   a   S y s O p ?
//                           c 4 4 4 8 8 8 8 8 8 8 8 8 8 4 c
//
// `plain_third` keeps the third non-blank character dark grey, as one bar of
// the program always had it.
constexpr QuestionBar make_question_bar(std::string_view text, bool plain_third = false) {
  QuestionBar bar{};
  bar.fill(make_cell(' ', LIGHT_GREY));
  const int n = static_cast<int>(text.size());
  const int first_column = (SCREEN_COLUMNS - n) / 2;
  int letters = 0;
  for (char c : text) letters += c != ' ';
  int letter = 0;  // 1-based position among the non-blank characters
  std::uint8_t previous = LIGHT_GREY;
  for (int k = 0; k < n; ++k) {
    std::uint8_t attribute = previous;
    if (text[k] != ' ') {
      ++letter;
      if (letter == 1 || letter == letters)
        attribute = LIGHT_RED;
      else if (letter == 2 || (letter == 3 && !plain_third) || letter == letters - 1)
        attribute = RED;
      else
        attribute = DARK_GREY;
    }
    bar[first_column + k] = make_cell(static_cast<std::uint8_t>(text[k]), attribute);
    previous = attribute;
  }
  return bar;
}
