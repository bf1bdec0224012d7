#include "screen/terminal/terminal_profile.h"

#include <gtest/gtest.h>

namespace {

using Glyphs = TerminalProfile::Glyphs;
using Colours = TerminalProfile::Colours;

TEST(TerminalProfile, TheEnvironmentChoosesGlyphsColoursAndKeys) {
  struct Case {
    const char* codeset;
    const char* term;
    const char* colorterm;
    Glyphs glyphs;
    Colours colours;
    bool bbs;
  };
  const Case cases[] = {
      {"UTF-8", "xterm-256color", "truecolor", Glyphs::utf8, Colours::truecolor, false},
      {"utf8", "xterm", "24bit", Glyphs::utf8, Colours::truecolor, false},
      {"UTF-8", "xterm-256color", "", Glyphs::utf8, Colours::indexed256, false},
      {"UTF-8", "screen-256color", "yes", Glyphs::utf8, Colours::indexed256, false},
      {"UTF-8", "linux", "", Glyphs::utf8, Colours::ansi16, false},
      {"UTF-8", "", "", Glyphs::utf8, Colours::ansi16, false},
      // Any other codeset is a BBS door's, whatever the terminal variables say.
      {"ANSI_X3.4-1968", "xterm-256color", "truecolor", Glyphs::cp437, Colours::bbs, true},
      {"ISO-8859-1", "ansi", "", Glyphs::cp437, Colours::bbs, true},
      {"UTF-16", "xterm", "", Glyphs::cp437, Colours::bbs, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.codeset) + " TERM=" + c.term + " COLORTERM=" + c.colorterm);
    TerminalChoice choice = choose_terminal_profile(c.codeset, c.term, c.colorterm);
    EXPECT_EQ(choice.profile.glyphs, c.glyphs);
    EXPECT_EQ(choice.profile.colours, c.colours);
    EXPECT_EQ(choice.utf8, !c.bbs);
    EXPECT_EQ(choice.bbs_keys, c.bbs);
    EXPECT_EQ(choice.profile.absolute_rows, c.bbs);
    EXPECT_EQ(choice.profile.avoid_last_cell, c.bbs);
  }
}

}  // namespace
