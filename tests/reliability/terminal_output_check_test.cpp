// The check that stands between hostile input and the terminal must pass
// what the renderer sends and stop everything else.
#include <gtest/gtest.h>

#include <string>

#include "tests/oracles/terminal_output_check.h"
#include "terminal/renderer.h"
#include "screen/text_memory.h"

namespace {

TEST(TerminalOutputCheck, PassesTheRenderersOwnOutputForEveryCharacterCode) {
  for (TerminalProfile::Glyphs glyphs : {TerminalProfile::Glyphs::utf8, TerminalProfile::Glyphs::cp437}) {
    Renderer renderer(TerminalProfile{glyphs, TerminalProfile::Colours::truecolor});
    TextScreen screen{};
    for (int i = 0; i < SCREEN_CELLS; ++i) screen.cells[i] = make_cell(static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>(i % 128));
    std::string out = renderer.begin_session();
    renderer.render(screen, true, out);
    out += renderer.notice(1, 1) + renderer.notice(40, 12);
    renderer.render(screen, false, out);
    out += renderer.end_session();
    EXPECT_EQ(check_terminal_output(out, glyphs == TerminalProfile::Glyphs::utf8), "");
  }
}

TEST(TerminalOutputCheck, StopsEveryControlThatIsNotTheRenderers) {
  const char* const leaks[] = {
      "\x1b]0;title\x07", "\x1bP1$qm\x1b\\", ("\x1b" "c"), "\x1b[?1049h", "\x1b[?2004h", "\x1b[6n", "\x1b[31", "\x1b",
      "\x07",             "\x7f",            "\x0e",     "\xc2\x9b",   "\xc2\x85",   "\x9b",    "\xc0\xaf", "\xe2\x82",
      "\xed\xa0\x80",
  };
  for (const char* leak : leaks) {
    EXPECT_NE(check_terminal_output(std::string("ok") + leak + "ok"), "") << leak;
  }
  // Raw code page 437 glyphs are all bytes 0x80-0xFF; the C0 and ESC rules stay.
  EXPECT_EQ(check_terminal_output("\x9b\x85\xdb", false), "");
  EXPECT_NE(check_terminal_output("\x1b]0;x\x07", false), "");
  EXPECT_EQ(check_terminal_output("\x1b[0;38;2;170;0;0m\x1b[12;5H\x1b[3P\x1b[2@\r\n\b\x1b[?25l"), "");
}

}  // namespace
