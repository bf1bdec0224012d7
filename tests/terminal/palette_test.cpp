// The palette: our 256-colour entries are near the VGA colours and never
// themed, and the ANSI order puts each PC colour on the ANSI colour of the
// same hue in a real terminal's table.
#include "terminal/palette.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "tests/support/vterm_screen.h"

namespace {

// libvterm paints its own 256-colour cube, so the entries are checked against
// values of xterm's table, which most terminals share.
TEST(Palette, Index256EntriesAreXtermsAndNearTheVgaColours) {
  EXPECT_EQ(xterm256_rgb(16), (Rgb{0, 0, 0}));
  EXPECT_EQ(xterm256_rgb(21), (Rgb{0, 0, 255}));
  EXPECT_EQ(xterm256_rgb(130), (Rgb{175, 95, 0}));
  EXPECT_EQ(xterm256_rgb(196), (Rgb{255, 0, 0}));
  EXPECT_EQ(xterm256_rgb(231), (Rgb{255, 255, 255}));
  EXPECT_EQ(xterm256_rgb(232), (Rgb{8, 8, 8}));
  EXPECT_EQ(xterm256_rgb(244), (Rgb{128, 128, 128}));
  EXPECT_EQ(xterm256_rgb(255), (Rgb{238, 238, 238}));
  for (int colour = 0; colour < 16; ++colour) {
    Rgb have = xterm256_rgb(VGA_INDEX256[colour]);
    Rgb want = VGA_RGB[colour];
    for (auto [a, b] : {std::pair{have.r, want.r}, {have.g, want.g}, {have.b, want.b}})
      EXPECT_LE(std::abs(a - b), 10) << "colour " << colour;
  }
}

TEST(Palette, AnsiOrderKeepsTheHue) {
  VtermScreen terminal(1, 16);
  for (int colour = 0; colour < 16; ++colour) terminal.feed("\x1b[38;5;" + std::to_string(VGA_ANSI16[colour]) + "mX");
  for (int colour = 0; colour < 16; ++colour) {
    // ANSI has no brown; its yellow stands in (and themes often make it brown).
    if (colour == 6) continue;
    Rgb vga = VGA_RGB[colour];
    Rgb ansi = terminal.fg_rgb(0, colour);
    auto lit = [](Rgb c, int threshold) { return (c.r > threshold) * 4 + (c.g > threshold) * 2 + (c.b > threshold); };
    EXPECT_EQ(lit(ansi, 0x90), lit(vga, 0x60)) << "colour " << colour;
  }
}

}  // namespace
