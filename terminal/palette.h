// The 16 colours of the PC's text palette and their forms on a terminal:
// exact 24-bit values, the nearest entries of the 256-colour table, and the
// 16 ANSI colours.
#pragma once

#include <array>
#include <cstdint>

struct Rgb {
  std::uint8_t r, g, b;
  friend constexpr bool operator==(Rgb, Rgb) = default;
};

// The VGA values of the colours 0-15, in the PC's order (0 black, 1 blue,
// 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, 8 dark grey ...).
constexpr std::array<Rgb, 16> VGA_RGB = {{
    {0x00, 0x00, 0x00},  //  0 black
    {0x00, 0x00, 0xAA},  //  1 blue
    {0x00, 0xAA, 0x00},  //  2 green
    {0x00, 0xAA, 0xAA},  //  3 cyan
    {0xAA, 0x00, 0x00},  //  4 red
    {0xAA, 0x00, 0xAA},  //  5 magenta
    {0xAA, 0x55, 0x00},  //  6 brown
    {0xAA, 0xAA, 0xAA},  //  7 light grey
    {0x55, 0x55, 0x55},  //  8 dark grey
    {0x55, 0x55, 0xFF},  //  9 light blue
    {0x55, 0xFF, 0x55},  // 10 light green
    {0x55, 0xFF, 0xFF},  // 11 light cyan
    {0xFF, 0x55, 0x55},  // 12 light red
    {0xFF, 0x55, 0xFF},  // 13 light magenta
    {0xFF, 0xFF, 0x55},  // 14 yellow
    {0xFF, 0xFF, 0xFF},  // 15 white
}};

// The colour of entry 16-255 of the 256-colour table: a 6x6x6 cube, then a
// ramp of 24 greys. Entries 0-15 are not fixed (themes remap them).
constexpr Rgb xterm256_rgb(int index) {
  if (index >= 232) {
    auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {grey, grey, grey};
  }
  constexpr std::uint8_t levels[6] = {0, 95, 135, 175, 215, 255};
  int i = index - 16;
  return {levels[i / 36], levels[i / 6 % 6], levels[i % 6]};
}

// For each PC colour, the nearest entry 16-255 of the 256-colour table, so
// that a theme that remaps the 16 ANSI colours cannot change our colours.
constexpr std::array<std::uint8_t, 16> VGA_INDEX256 = [] {
  std::array<std::uint8_t, 16> nearest{};
  for (int colour = 0; colour < 16; ++colour) {
    Rgb want = VGA_RGB[colour];
    int best = 16;
    long best_distance = -1;
    for (int index = 16; index < 256; ++index) {
      Rgb have = xterm256_rgb(index);
      long dr = want.r - have.r, dg = want.g - have.g, db = want.b - have.b;
      long distance = dr * dr + dg * dg + db * db;
      if (best_distance < 0 || distance < best_distance) {
        best = index;
        best_distance = distance;
      }
    }
    nearest[colour] = static_cast<std::uint8_t>(best);
  }
  return nearest;
}();
static_assert(VGA_INDEX256[0] == 16 && VGA_INDEX256[7] == 248 && VGA_INDEX256[8] == 240 &&
              VGA_INDEX256[15] == 231 && VGA_INDEX256[6] == 130);

// Entries 0-15 follow the terminal's theme: the search above must never pick one.
constexpr bool index256_never_themed() {
  for (std::uint8_t index : VGA_INDEX256)
    if (index < 16) return false;
  return true;
}
static_assert(index256_never_themed(), "entries 0-15 follow the terminal's theme");

// The ANSI colour number (0-15) of each PC colour. The two orders differ:
// the PC counts blue, green, red as bits 0, 1, 2 and ANSI red, green, blue,
// so PC 1 blue is ANSI 4, PC 4 red is ANSI 1, PC 3 cyan ANSI 6, PC 6 brown
// ANSI 3 (yellow); the bright half follows the same rule.
constexpr std::array<std::uint8_t, 16> VGA_ANSI16 = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Two PC colours on one ANSI colour could not be told apart.
constexpr bool ansi16_is_a_permutation() {
  bool seen[16] = {};
  for (std::uint8_t ansi : VGA_ANSI16) {
    if (ansi > 15 || seen[ansi]) return false;
    seen[ansi] = true;
  }
  return true;
}
static_assert(ansi16_is_a_permutation());
