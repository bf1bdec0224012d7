// Whole runs of the real program on a pseudo-terminal, read through a real
// terminal emulator: the credits, the menu, an application of every role
// and the farewell, with the files they leave.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "shell/menu.h"
#include "tests/support/golden_application.h"
#include "tests/support/pty_harness.h"
#include "tests/support/run_directory.h"

namespace {

using namespace golden;

constexpr const char* RIGHT = "\x1b[C";
constexpr const char* LEFT = "\x1b[D";
constexpr const char* TITLE = "A P P L i C A T i O N  G E N E R A T O R";

// The raised button: its middle row has a light-grey background. The
// screen's top-left cell is at `origin`.
int raised_role(const VtermScreen& screen, CursorPos origin = {}) {
  int raised = 0;
  for (int role = 1; role <= ROLE_COUNT; ++role) {
    Rgb bg = screen.bg_rgb(origin.y + 21, origin.x + MENU_BUTTONS[role - 1].first_cell % SCREEN_COLUMNS + 3);
    if (bg.r == 0xAA && bg.g == 0xAA && bg.b == 0xAA) raised = raised == 0 ? role : -1;
  }
  return raised;
}

// The run has ended with the farewell on view and the cursor below it.
void expect_farewell(PtyHarness& run) {
  std::optional<ExitStatus> status = run.wait_for_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, (ExitStatus{0, 0}));
  EXPECT_TRUE(run.screen().shows("thank you for applying!"));
  EXPECT_EQ(run.screen().cursor(), (CursorPos{0, 22}));
}

bool menu_with_raised(const VtermScreen& screen, int role) { return screen.shows(TITLE) && raised_role(screen) == role; }

class ApplicationOnTerminal : public RunDirectoryTest {
 protected:
  HarnessOptions options() const {
    HarnessOptions o = RunDirectoryTest::options();
    o.environment.push_back("COLORTERM=truecolor");
    return o;
  }

};

TEST_F(ApplicationOnTerminal, CreditsThenTheMenuThenArrowsMoveTheRaisedButton) {
  PtyHarness run(options());
  ASSERT_TRUE(run.wait_for_text("Coded by Quenwick [Morvex]"));
  ASSERT_TRUE(run.wait_until([](const VtermScreen& s) { return menu_with_raised(s, 1); }));
  EXPECT_EQ(run.screen().cursor(), (CursorPos{0, 0}));
  run.type(LEFT);
  EXPECT_TRUE(run.wait_until([](const VtermScreen& s) { return raised_role(s) == ROLE_COUNT; }));
  run.type(std::string(RIGHT) + RIGHT + RIGHT);  // the last -> 1 -> 2 -> 3, typed ahead
  EXPECT_TRUE(run.wait_until([](const VtermScreen& s) { return raised_role(s) == 3; }));
  run.type("\x1b");
  expect_farewell(run);
  EXPECT_EQ(run.terminal_settings(), run.terminal_settings_before());
}

TEST_F(ApplicationOnTerminal, EscTypedDuringTheCreditsLeadsStraightToTheFarewell) {
  PtyHarness run(options());
  ASSERT_TRUE(run.wait_for_text("Coded by Quenwick [Morvex]"));
  run.type("\x1b");
  expect_farewell(run);
}

class EveryRole : public ApplicationOnTerminal, public ::testing::WithParamInterface<int> {};

TEST_P(EveryRole, ASavedApplicationLeavesItsFileAndTheMenuComesBack) {
  const int role = GetParam();
  PtyHarness run(options());
  ASSERT_TRUE(run.wait_until([](const VtermScreen& s) { return menu_with_raised(s, 1); }));
  std::string keys;
  for (int i = 1; i < role; ++i) keys += RIGHT;
  run.type(keys);
  ASSERT_TRUE(run.wait_until([role](const VtermScreen& s) { return raised_role(s) == role; }));

  std::vector<Answer> answers = common(role == 1 ? 'y' : 'n', 'n', role == 2 ? 'y' : 'n');
  std::vector<Answer> own = role_answers(role, 'y');
  answers.insert(answers.end(), own.begin(), own.end());
  const std::vector<std::string> essay = {"Why I want to join:", std::string(67, '#'), "art, mostly."};
  keys = "\rab\r";
  for (const Answer& a : answers) keys += a.keys;
  run.type(keys);
  ASSERT_TRUE(run.wait_for_text("Now, tell us why you want to join Morvex"));
  keys.clear();
  for (const std::string& row : essay) keys += row.size() == 67 ? row : row + "\r";
  run.type(keys + "\x1a");
  ASSERT_TRUE(run.wait_for_text("Please send your complete application to:", std::chrono::seconds(20)));
  EXPECT_TRUE(run.screen().shows("username:"));
  run.type(" ");
  ASSERT_TRUE(run.wait_until([role](const VtermScreen& s) { return menu_with_raised(s, role); }));
  run.type("\x1b");
  std::optional<ExitStatus> status = run.wait_for_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, (ExitStatus{0, 0}));
  EXPECT_EQ(file_bytes("ab" + suffix(role)), on_disk(HEADER + records(answers) + essay_block(essay)));
}

INSTANTIATE_TEST_SUITE_P(Roles, EveryRole, ::testing::Range(1, ROLE_COUNT + 1));

TEST_F(ApplicationOnTerminal, EscInTheEssayKeepsEveryAnswerAndNoEssay) {
  PtyHarness run(options());
  ASSERT_TRUE(run.wait_until([](const VtermScreen& s) { return menu_with_raised(s, 1); }));
  // Two to the left, round the end: the role before the last.
  constexpr int role = ROLE_COUNT - 1;
  run.type(std::string(LEFT) + LEFT);
  ASSERT_TRUE(run.wait_until([](const VtermScreen& s) { return raised_role(s) == role; }));
  std::vector<Answer> answers = common('n', 'n', 'n');
  std::vector<Answer> own = role_answers(role, 'n');
  answers.insert(answers.end(), own.begin(), own.end());
  std::string keys = "\rab\r";
  for (const Answer& a : answers) keys += a.keys;
  run.type(keys);
  ASSERT_TRUE(run.wait_for_text("Now, tell us why you want to join Morvex"));
  run.type("not this time");
  ASSERT_TRUE(run.wait_for_text("not this time"));
  run.type("\x1b");
  ASSERT_TRUE(run.wait_until([](const VtermScreen& s) { return menu_with_raised(s, role); }));
  EXPECT_EQ(file_bytes("ab" + suffix(role)), on_disk(HEADER + records(answers)));
  run.type("\x1b");
  std::optional<ExitStatus> status = run.wait_for_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
}

// What an 80-column corner of the terminal's first `rows` rows visibly
// shows: glyphs and colours, without the foreground of a blank or the
// background of a full block. The corner is the one at `origin`.
std::vector<std::string> snapshot(const VtermScreen& screen, int rows_taken = 25, CursorPos origin = {}) {
  auto colour = [](Rgb c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); };
  std::vector<std::string> rows;
  for (int row = 0; row < rows_taken; ++row) {
    std::string line;
    for (int column = 0; column < 80; ++column) {
      int y = origin.y + row, x = origin.x + column;
      char32_t glyph = screen.glyph(y, x);
      bool blank = glyph == U' ' || glyph == 0 || glyph == U'\u00A0';
      line += std::to_string(static_cast<unsigned>(glyph)) + ":" + (blank ? "-" : colour(screen.fg_rgb(y, x))) + "/" +
              (glyph == U'\u2588' ? "-" : colour(screen.bg_rgb(y, x))) + " ";
    }
    rows.push_back(line);
  }
  return rows;
}

// The screen at 80x25 with row `left_out` taken away: what 24 rows show.
std::vector<std::string> without_row(std::vector<std::string> rows, int left_out) {
  rows.erase(rows.begin() + left_out);
  return rows;
}

// Resizes the terminal to a larger one, where the screen stands centred in
// black margins, and back; through sizes too small for the screen, where
// the notice stands instead; to 24 rows, where all but row `left_out`
// shows, and back. The screen must come back cell for cell, and a shown
// cursor to its cell.
void resize_round_trip(PtyHarness& run, int left_out) {
  const std::vector<std::string> before = snapshot(run.screen());
  // Where a shown cursor must come back to (a hidden one may be anywhere).
  const std::optional<CursorPos> cursor =
      run.screen().cursor_visible() ? std::optional<CursorPos>(run.screen().cursor()) : std::nullopt;
  auto cursor_at = [&](const VtermScreen& screen, int left_out_row, CursorPos origin) {
    if (!cursor) return true;
    int row = left_out_row >= 0 && cursor->y > left_out_row ? cursor->y - 1 : cursor->y;
    return screen.cursor_visible() && screen.cursor() == CursorPos{origin.x + cursor->x, origin.y + row};
  };
  auto margins_black = [](const VtermScreen& screen, CursorPos origin, int rows) {
    return margin_differences(screen, origin, rows, TerminalProfile{}).empty();
  };
  enum class Shows { notice, all, all_but_a_row, unknown };
  struct Size {
    int columns, rows;
    Shows shows;
    CursorPos origin = {};  // where the screen's top-left cell stands
  };
  for (Size size : {Size{132, 43, Shows::all, {26, 9}}, Size{80, 25, Shows::all}, Size{40, 10, Shows::notice},
                    Size{1, 1, Shows::unknown}, Size{79, 25, Shows::notice}, Size{79, 24, Shows::notice},
                    Size{0, 0, Shows::unknown}, Size{300, 100, Shows::all, {110, 37}},
                    Size{80, 24, Shows::all_but_a_row}, Size{80, 23, Shows::notice},
                    Size{120, 24, Shows::all_but_a_row, {20, 0}}, Size{80, 25, Shows::all}}) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    run.resize(size.columns, size.rows);
    switch (size.shows) {
      case Shows::notice:
        // It asks for what is enough and tells the size it has now.
        EXPECT_TRUE(run.wait_until([&](const VtermScreen& screen) {
          return screen.shows("at least 80x24.") &&
                 screen.shows(std::to_string(size.columns) + "x" + std::to_string(size.rows));
        })) << run.screen().text();
        break;
      case Shows::all:
        EXPECT_TRUE(run.wait_until([&](const VtermScreen& screen) {
          return snapshot(screen, 25, size.origin) == before && cursor_at(screen, -1, size.origin) &&
                 margins_black(screen, size.origin, 25);
        })) << run.screen().text();
        break;
      case Shows::all_but_a_row:
        EXPECT_TRUE(run.wait_until([&](const VtermScreen& screen) {
          return snapshot(screen, 24, size.origin) == without_row(before, left_out) &&
                 cursor_at(screen, left_out, size.origin) && margins_black(screen, size.origin, 24);
        })) << run.screen().text();
        break;
      case Shows::unknown: break;
    }
    ASSERT_TRUE(run.running());
  }
}

TEST_F(ApplicationOnTerminal, ResizesAtEveryScreenShowTheNoticeOrAllButABlankRowAndBringTheScreenBack) {
  PtyHarness run(options());
  ASSERT_TRUE(run.wait_until([](const VtermScreen& s) { return menu_with_raised(s, 1); }));
  resize_round_trip(run, 24);  // the menu
  run.type("\rab\r");
  ASSERT_TRUE(run.wait_for_text("What is your real name?"));
  run.type("Ann");
  ASSERT_TRUE(run.wait_for_text("Ann"));
  resize_round_trip(run, 24);  // a question, half answered
  std::vector<Answer> answers = common('n', 'n', 'n');
  answers[0] = golden::typed("Real Name           : ", "Ann");
  std::string keys = "\r";
  for (std::size_t i = 1; i < answers.size(); ++i) keys += answers[i].keys;
  for (const Answer& a : role_answers(1)) keys += a.keys;
  run.type(keys);
  ASSERT_TRUE(run.wait_for_text("Now, tell us why you want to join Morvex"));
  run.type("resized");
  ASSERT_TRUE(run.wait_for_text("resized"));
  resize_round_trip(run, 23);  // the essay
  run.type("\x1a");
  ASSERT_TRUE(run.wait_for_text("Please send your complete application to:", std::chrono::seconds(20)));
  resize_round_trip(run, 24);  // the send-to screen
  run.type(" ");
  ASSERT_TRUE(run.wait_until([](const VtermScreen& s) { return menu_with_raised(s, 1); }));
  run.type("\x1b");
  expect_farewell(run);
  EXPECT_NE(file_bytes("ab-art.app").find("resized"), std::string::npos);
}

}  // namespace

namespace {

// An 80x24 terminal from the start: the credits, the menu, a question and
// the essay all show, and keys act on what is seen.
TEST_F(ApplicationOnTerminal, An80x24TerminalSeesEveryScreen) {
  HarnessOptions o = options();
  o.rows = 24;
  PtyHarness run(o);
  ASSERT_TRUE(run.wait_for_text("Coded by Quenwick [Morvex]"));
  ASSERT_TRUE(run.wait_until([](const VtermScreen& s) { return menu_with_raised(s, 1); }));
  EXPECT_FALSE(run.screen().shows("at least 80x2"));
  run.type(std::string(RIGHT) + LEFT + "\rab\r");
  ASSERT_TRUE(run.wait_for_text("What is your real name?"));
  std::string keys;
  for (const Answer& a : common('n', 'n', 'n')) keys += a.keys;
  for (const Answer& a : role_answers(1)) keys += a.keys;
  run.type(keys);
  ASSERT_TRUE(run.wait_for_text("Now, tell us why you want to join Morvex"));
  run.type("typed on 24 rows");
  ASSERT_TRUE(run.wait_for_text("typed on 24 rows"));
  EXPECT_TRUE(run.screen().shows("<ESC> to abort application, <CTRL>-Z to end and save"));
  run.type("\x1a");
  ASSERT_TRUE(run.wait_for_text("Please send your complete application to:", std::chrono::seconds(20)));
  run.type(" ");
  ASSERT_TRUE(run.wait_until([](const VtermScreen& s) { return menu_with_raised(s, 1); }));
  run.type("\x1b");
  std::optional<ExitStatus> status = run.wait_for_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, (ExitStatus{0, 0}));
  EXPECT_TRUE(run.screen().shows("thank you for applying!"));
  EXPECT_NE(file_bytes("ab-art.app").find("typed on 24 rows"), std::string::npos);
}

// Under the notice keys are refused with a bell, but Esc at the menu still
// ends the run with the farewell.
TEST_F(ApplicationOnTerminal, UnderTheNoticeKeysRingTheBellAndEscStillEndsTheRun) {
  PtyHarness run(options());
  ASSERT_TRUE(run.wait_until([](const VtermScreen& s) { return menu_with_raised(s, 1); }));
  run.resize(80, 23);
  ASSERT_TRUE(run.wait_for_text("at least 80x24."));
  std::size_t bells_before = static_cast<std::size_t>(std::count(run.output().begin(), run.output().end(), '\a'));
  run.type(std::string(RIGHT) + RIGHT + "\r");
  EXPECT_TRUE(run.wait_until([&](const VtermScreen&) {
    return static_cast<std::size_t>(std::count(run.output().begin(), run.output().end(), '\a')) > bells_before;
  }));
  run.resize(80, 25);
  // Nothing was taken: the same button is raised, no application begun.
  ASSERT_TRUE(run.wait_until([](const VtermScreen& s) { return menu_with_raised(s, 1); }));
  run.resize(80, 23);
  ASSERT_TRUE(run.wait_for_text("at least 80x24."));
  run.type("\x1b");
  std::optional<ExitStatus> status = run.wait_for_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, (ExitStatus{0, 0}));
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

}  // namespace

namespace {

// A terminal larger than 80x25 shows every screen whole in its middle, in
// black margins, with the cursor within it, and the farewell stays with the
// cursor below its picture, at the start of the terminal's row; with
// MORVEX_PLACE=top-left in the corner, as on 80x25. Each screen must look
// as it does on 80x25, cell for cell, the cursor in the same cell of it.
TEST_F(ApplicationOnTerminal, ALargerTerminalShowsEveryScreenCentredOrAtTheCornerIfAsked) {
  struct Placed {
    const char* name;
    int columns, rows;
    const char* place;   // MORVEX_PLACE, or nothing
    CursorPos origin;    // where the screen's top-left cell must stand
    bool margins_black;  // the margins are kept black
  };
  const Placed runs[] = {{"80x25", 80, 25, nullptr, {0, 0}, false},
                         {"120x40", 120, 40, nullptr, {20, 7}, true},
                         {"120x40 top-left", 120, 40, "MORVEX_PLACE=top-left", {0, 0}, false}};
  std::vector<Answer> answers = common('n', 'n', 'n');
  for (const Answer& a : role_answers(1)) answers.push_back(a);
  std::string rest_of_the_form;
  for (std::size_t i = 0; i < answers.size(); ++i) rest_of_the_form += i == 0 ? std::string("\r") : answers[i].keys;
  // What each screen of the 80x25 run showed, and where its cursor stood.
  struct Seen {
    std::vector<std::string> cells;
    CursorPos cursor;
  };
  std::vector<Seen> on_80x25;
  for (const Placed& placed : runs) {
    SCOPED_TRACE(placed.name);
    std::filesystem::remove_all(dir_ / "ab-art.app");
    HarnessOptions o = options();
    o.columns = placed.columns;
    o.rows = placed.rows;
    if (placed.place != nullptr) o.environment.push_back(placed.place);
    PtyHarness run(o);
    std::size_t screen = 0;
    // Waits for `ready` and then for the screen of the 80x25 run at the
    // origin, or, in that run, takes the screen down. Once the run has
    // ended, a cursor at the start of a row is at the start of the
    // terminal's.
    auto check = [&](const std::function<bool(const VtermScreen&)>& ready, bool ended = false) {
      ASSERT_TRUE(run.wait_until(ready)) << run.screen().text();
      if (on_80x25.size() == screen) {
        on_80x25.push_back({snapshot(run.screen()), run.screen().cursor()});
      } else {
        const Seen& seen = on_80x25[screen];
        CursorPos cursor{ended && seen.cursor.x == 0 ? 0 : placed.origin.x + seen.cursor.x,
                         placed.origin.y + seen.cursor.y};
        EXPECT_TRUE(run.wait_until([&](const VtermScreen& s) {
          return snapshot(s, 25, placed.origin) == seen.cells && s.cursor() == cursor &&
                 (!placed.margins_black || margin_differences(s, placed.origin, 25, TerminalProfile{}).empty());
        })) << "screen " << screen << "\n" << run.screen().text();
      }
      ++screen;
    };
    check([&](const VtermScreen& s) { return s.shows(TITLE) && raised_role(s, placed.origin) == 1; });
    run.type("\rab\rAnn");
    check([](const VtermScreen& s) { return s.shows("Ann") && s.shows("What is your real name?"); });
    run.type(rest_of_the_form);
    ASSERT_TRUE(run.wait_for_text("Now, tell us why you want to join Morvex"));
    run.type("Placed in the middle.");
    check([](const VtermScreen& s) { return s.shows("Placed in the middle."); });
    run.type("\x1b");
    check([&](const VtermScreen& s) { return s.shows(TITLE) && raised_role(s, placed.origin) == 1; });
    run.type("\x1b");
    std::optional<ExitStatus> status = run.wait_for_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, (ExitStatus{0, 0}));
    // The farewell: the picture in its place, the cursor below it at the
    // start of the terminal's row.
    check([](const VtermScreen& s) { return s.shows("thank you for applying!"); }, true);
    EXPECT_EQ(run.screen().cursor(), (CursorPos{0, placed.origin.y + 22}));
  }
}

}  // namespace
