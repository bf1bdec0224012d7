// The whole program through the terminals it meets, each as its terminfo
// entry describes it: the profile chosen from the real entry (bce, colors),
// the renderer's bytes for a whole run fed to a terminal model that erases
// as the entry says and knows only the entry's colours, with a light theme
// behind it, so that a cell the program means black and leaves to the
// terminal's default shows light. Every screen that waits for a key or a
// line, and a sample of the sweeps' frames, is checked cell by cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_session.h"
#include "terminal/cursor_addressing.h"
#include "terminal/renderer.h"
#include "tests/support/golden_application.h"
#include "tests/support/vterm_screen.h"

namespace {

using namespace golden;

// One whole application of an artist (every common question, the essay,
// the closing screens), then the farewell.
void script_application(ScriptedConsole& console) {
  console.key(KEY_ENTER).type("ab\r");
  auto answers = common('y', 'y', 'n');
  auto role = role_answers(1);
  answers.insert(answers.end(), role.begin(), role.end());
  for (const Answer& a : answers) console.type(a.keys);
  console.type("I paint at night.").key(KEY_ENTER).type(std::string(67, 'x')).type("and ink");
  console.key(KEY_CTRL_Z).key(' ').key(KEY_ESC);
}

struct Entry {
  const char* term;
  bool bce;     // as the entry says
  int colours;  // "colors", -1 for none
  TerminalProfile::Colours chosen;
};

// What Debian's ncurses-base, ncurses-term and kitty-terminfo entries say
// (infocmp).
const Entry ENTRIES[] = {
    {"xterm-256color", true, 256, TerminalProfile::Colours::indexed256},
    {"screen", false, 8, TerminalProfile::Colours::ansi16},
    {"screen-256color", false, 256, TerminalProfile::Colours::indexed256},
    {"tmux-256color", false, 256, TerminalProfile::Colours::indexed256},
    {"linux", true, 8, TerminalProfile::Colours::ansi16},
    {"vt220", false, -1, TerminalProfile::Colours::ansi16},
    {"ansi", false, 8, TerminalProfile::Colours::ansi16},
    {"rxvt-unicode-256color", true, 256, TerminalProfile::Colours::indexed256},
    {"xterm-kitty", false, 256, TerminalProfile::Colours::indexed256},
};

// Whether every cell of the terminal shows `screen`'s: glyphs alone on a
// terminal without colour. The bottom-right cell of a BBS caller's terminal,
// which wraps regardless, is never written: it shows the terminal's own.
::testing::AssertionResult shows(const VtermScreen& terminal, const TextScreen& screen, const TerminalProfile& profile,
                                 bool colour) {
  for (int row = 0; row < SCREEN_ROWS; ++row)
    for (int column = 0; column < SCREEN_COLUMNS; ++column) {
      if (profile.avoid_last_cell && row == SCREEN_ROWS - 1 && column == SCREEN_COLUMNS - 1) continue;
      Cell cell = screen.cells[cell_index(row, column)];
      bool same = colour ? visibly_equal(terminal.cell(row, column), cell, profile)
                         : terminal.glyph(row, column) == expected_glyph(cell_character(cell), profile);
      if (!same) {
        if (!colour) return ::testing::AssertionFailure() << "row " << row << " column " << column << " differs";
        return ::testing::AssertionFailure() << screen_differences(terminal, screen, profile);
      }
    }
  return ::testing::AssertionSuccess();
}

// A whole run drawn for `profile` into a terminal of `model`.
void expect_whole_run_shown(const TerminalProfile& profile, const TerminalModel& model) {
  ScriptedConsole console;
  script_application(console);
  Renderer renderer(profile);
  VtermScreen terminal(SCREEN_ROWS, SCREEN_COLUMNS, model);
  auto feed = [&](const std::string& bytes) {
    profile.glyphs == TerminalProfile::Glyphs::cp437 ? terminal.feed_cp437(bytes) : terminal.feed(bytes);
  };
  feed(renderer.begin_session());
  int frames = 0, checked = 0;
  bool failed = false;
  console.on_present = [&](const TextScreen& screen, WaitKind kind) {
    std::string out;
    renderer.render(screen, kind != WaitKind::delay, out);
    feed(out);
    if (failed || (kind == WaitKind::delay && ++frames % 16 != 0)) return;
    ++checked;
    ::testing::AssertionResult result = shows(terminal, screen, profile, model.colours != 0);
    if (!result) {
      failed = true;  // the first screen that is wrong says it all
      ADD_FAILURE() << "presentation " << checked << ": " << result.message();
    }
  };
  EXPECT_EQ(run_program_in_process(console), 0);
  EXPECT_GT(checked, 100);
}

class TerminalTable : public AppSession {};

TEST_F(TerminalTable, EveryEntryGetsItsProfileAndEveryScreenShowsAsMeant) {
  for (const Entry& entry : ENTRIES) {
    SCOPED_TRACE(entry.term);
    TerminfoFacts facts = terminfo_facts(entry.term);
    ASSERT_EQ(facts.addressing, CursorAddressing::yes) << "no entry: is ncurses-term installed?";
    EXPECT_EQ(facts.erase_takes_background, entry.bce);
    EXPECT_EQ(facts.colours, entry.colours);
    TerminalProfile profile =
        choose_terminal_profile(true, true, entry.term, "", facts.erase_takes_background, facts.colours).profile;
    EXPECT_EQ(profile.colours, entry.chosen);
    EXPECT_EQ(profile.erase_takes_background, entry.bce);
    TerminalModel model;
    model.erase_takes_background = entry.bce;
    model.theme_colours = true;
    model.colours = std::max(entry.colours, 0);
    expect_whole_run_shown(profile, model);
  }
}

// A BBS caller's terminal, whose default colours nobody knows: in a light
// theme, and without bce, every screen still shows black where it means it.
TEST_F(TerminalTable, ABbsCallersTerminalInALightThemeWithoutBce) {
  TerminalProfile profile = choose_terminal_profile(false, false, "", "").profile;
  EXPECT_FALSE(profile.erase_takes_background);
  TerminalModel model;
  model.erase_takes_background = false;
  model.theme_colours = true;
  expect_whole_run_shown(profile, model);
}

// Konsole (TERM=xterm-256color, COLORTERM=truecolor): its erases take the
// pen's background, the cells its ICH and DCH open its own dark grey.
TEST_F(TerminalTable, KonsoleOpensCellsInItsDefaultColours) {
  TerminalProfile profile = choose_terminal_profile(true, true, "xterm-256color", "truecolor").profile;
  TerminalModel model;
  model.shifts_open_default_cells = true;
  model.theme_colours = true;
  model.theme_background = Rgb{0x23, 0x26, 0x27};  // its Breeze scheme's
  model.theme_foreground = Rgb{0xFC, 0xFC, 0xFC};
  expect_whole_run_shown(profile, model);
}

}  // namespace
