#include "terminal/terminal_profile.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace {

using Glyphs = TerminalProfile::Glyphs;
using Colours = TerminalProfile::Colours;

TEST(TerminalProfile, TheTerminalVariablesChooseColoursForUtf8AndNothingForCp437) {
  struct Case {
    bool utf8;
    const char* term;
    const char* colorterm;
    Glyphs glyphs;
    Colours colours;
  };
  const Case cases[] = {
      {true, "xterm-256color", "truecolor", Glyphs::utf8, Colours::truecolor},
      {true, "xterm", "24bit", Glyphs::utf8, Colours::truecolor},
      {true, "xterm-256color", "", Glyphs::utf8, Colours::indexed256},
      {true, "screen-256color", "yes", Glyphs::utf8, Colours::indexed256},
      {true, "linux", "", Glyphs::utf8, Colours::ansi16},
      {true, "", "", Glyphs::utf8, Colours::ansi16},
      // A code page 437 caller is a BBS terminal, whatever the variables say.
      {false, "xterm-256color", "truecolor", Glyphs::cp437, Colours::bbs},
      {false, "ansi", "", Glyphs::cp437, Colours::bbs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.utf8 ? "utf-8" : "cp437") + " TERM=" + c.term + " COLORTERM=" + c.colorterm);
    TerminalChoice choice = choose_terminal_profile(c.utf8, true, c.term, c.colorterm);
    EXPECT_EQ(choice.profile.glyphs, c.glyphs);
    EXPECT_EQ(choice.profile.colours, c.colours);
    EXPECT_EQ(choice.utf8, c.utf8);
    EXPECT_EQ(choice.profile.absolute_rows, !c.utf8);
    EXPECT_EQ(choice.profile.avoid_last_cell, !c.utf8);
  }
}

// Output that is no terminal may pass through a cooked line discipline on
// its way: every profile places its rows by cursor positioning there.
TEST(TerminalProfile, OutputThatIsNoTerminalPlacesEveryRowByPosition) {
  for (bool utf8 : {true, false}) {
    TerminalChoice choice = choose_terminal_profile(utf8, false, "xterm-256color", "truecolor");
    EXPECT_TRUE(choice.profile.absolute_rows) << utf8;
    EXPECT_EQ(choice.profile.glyphs, utf8 ? Glyphs::utf8 : Glyphs::cp437);
  }
}

TEST(TerminalProfile, TheLocaleDecidesByCodesetThenByNameElseTheTerminalIsAsked) {
  struct Case {
    const char* named;
    bool loaded;
    const char* codeset;
    Charset expected;
  };
  const Case cases[] = {
      // Loaded: the codeset decides.
      {"en_US.UTF-8", true, "UTF-8", Charset::utf8},
      {"C.UTF-8", true, "UTF-8", Charset::utf8},
      {"de_DE.utf8", true, "utf8", Charset::utf8},
      {"de_DE", true, "ISO-8859-1", Charset::cp437},
      {"ru_RU.KOI8-R", true, "KOI8-R", Charset::cp437},
      // Named but not installed here: the name decides.
      {"en_US.UTF-8", false, "", Charset::utf8},
      {"fr_FR.utf8", false, "", Charset::utf8},
      {"xx_XX.Utf_8@euro", false, "", Charset::utf8},
      {"en_US", false, "", Charset::cp437},
      {"en_US.ISO-8859-15", false, "", Charset::cp437},
      // Nothing said about the caller: ask the terminal.
      {"", false, "", Charset::ask_terminal},
      {"", true, "ANSI_X3.4-1968", Charset::ask_terminal},
      {"C", true, "ANSI_X3.4-1968", Charset::ask_terminal},
      {"POSIX", true, "ANSI_X3.4-1968", Charset::ask_terminal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.named + "' loaded " + (c.loaded ? "yes" : "no") + " codeset " + c.codeset);
    EXPECT_EQ(charset_from_locale(c.named, c.loaded, c.codeset), c.expected);
  }
}

TEST(TerminalProfile, TheProbesCursorColumnTellsUtf8FromCp437) {
  EXPECT_EQ(charset_from_probe(2), Charset::utf8);   // one column for the character
  EXPECT_EQ(charset_from_probe(3), Charset::cp437);  // a glyph for each of its bytes
  EXPECT_EQ(charset_from_probe(0), Charset::cp437);  // no answer: the BBS convention
}

// MORVEX_CHARSET: its values as sysops write them; anything else is refused
// rather than taken as auto, which would let the locale decide after all.
TEST(TerminalProfile, TheCharsetSettingOverridesOrLeavesItToTheLocaleOrIsRefused) {
  struct Case {
    const char* value;
    std::optional<Charset> forced;
  };
  const Case taken[] = {
      {"cp437", Charset::cp437}, {"CP437", Charset::cp437}, {"utf8", Charset::utf8}, {"UTF-8", Charset::utf8},
      {"utf_8", Charset::utf8},  {"auto", std::nullopt},    {"AUTO", std::nullopt},  {"", std::nullopt},
  };
  for (const Case& c : taken) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(charset_from_setting(c.value), c.forced);
  }
  for (const char* refused : {"latin1", "cp 437", "437", "utf8 ", "yes", "C.UTF-8", "\x1b[2J"}) {
    SCOPED_TRACE(refused);
    EXPECT_THROW(charset_from_setting(refused), std::invalid_argument);
  }
  try {
    charset_from_setting("\x1b[2Jbad");
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "MORVEX_CHARSET must be cp437, utf8 or auto, not '?[2Jbad'");
  }
}

}  // namespace
