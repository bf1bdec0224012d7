// The essay read back into the file, and the closing screens.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app_session.h"
#include "essay/closing_screens.h"
#include "essay/essay_capture.h"
#include "essay/essay_editor.h"
#include "form/application_failure.h"
#include "form/application_file.h"
#include "form/question_screen.h"
#include "screen/console.h"
#include "settings/build_defaults.h"
#include "settings/host_settings.h"
#include "tests/support/screen_art.h"
#include "tests/support/file_size_limit.h"

namespace {

// One screen row as the essay block stores it: 76 columns and a line feed. The text overwrites
// blanks instead of being inserted, so the length holds: "ab" gives 7 blanks, the two letters and
// 67 more blanks.
std::string block_line(const std::string& text_at_7 = "") {
  std::string line(76, ' ');
  line.replace(7, text_at_7.size(), text_at_7);
  return line + "\n";
}

using EssayCapture = AppSession;

// The window saved is rows 12-22, columns 0-75, wider than the typing area of columns 7-73. The
// test plants cells on both sides of each limit: full and edge columns of the typing area, codes
// that are not text, a mark in the box's margin, one in the window's last column and one just past
// it. Only what counts as text may reach the file; the other cells become blanks, so that the
// columns stay aligned.
TEST_F(EssayCapture, ReadsTheWindowBackCellByCell) {
  QUESTION_SCREEN();
  ESSAY_DRAW();
  const std::string full(67, 'f');
  for (int x = 7; x <= 73; ++x) CHARPUT('f', 4, static_cast<unsigned>(x), 14);
  CHARPUT('L', 4, 7, 13);
  CHARPUT('R', 4, 73, 13);
  FARPTR[cell_index(15, 10)] = make_cell(0x7F, 4);  // not text
  FARPTR[cell_index(15, 11)] = make_cell(0xE9, 4);
  FARPTR[cell_index(15, 12)] = make_cell('~', 4);
  FARPTR[cell_index(15, 13)] = make_cell(0x01, 4);  // a picture, not text
  FARPTR[cell_index(21, 75)] = make_cell('!', 4);   // inside the window, outside the box
  FARPTR[cell_index(20, 74)] = make_cell(0x82, 4);  // in the box's margin: no essay text
  FARPTR[cell_index(21, 76)] = make_cell('?', 4);   // outside the window

  // SAVE_ESSAY writes to the global FPTR and closes it, so the file has to be open before the
  // call.
  FPTR.create("ab-art.app");
  ScriptedConsole console;
  SAVE_ESSAY();
  EXPECT_FALSE(FPTR.is_open());
  // Column 75 of row 22 is the last cell of the window, where the cell by cell reading stops.
  EXPECT_EQ(text_screen.cursor, (CursorPos{75, 22}));

  std::string expected = essay_heading_text();
  expected += block_line();                                                    // row 12: box corners
  expected += block_line("L" + std::string(65, ' ') + "R");                    // row 13
  expected += block_line(full);                                                // row 14
  // Columns 7-10 are blank, the last of them because 0x7F is dropped; 0xE9 and '~' follow at 11
  // and 12, and the 0x01 at 13 is blank again.
  expected += block_line("    \xe9~");                                      // row 15
  for (int row = 16; row <= 20; ++row) expected += block_line();
  expected += std::string(75, ' ') + "!\n";                                    // row 21
  expected += block_line();                                                    // row 22
  EXPECT_EQ(file_bytes("ab-art.app"), on_disk(expected));
}

using ClosingScreens = AppSession;

// The contact block of the fixtures: at home the group's own, each text
// filling its field; hosted, shorter texts that the screen pads.
HostSettings home_settings() {
  HostSettings settings = default_host_settings(false);
  settings.board_name = "The Velvet Abyss";
  settings.board_label = "Morvex WHQ";
  settings.board_phone = "555-014-2600";
  settings.logon_user = "morvex";
  settings.logon_password = "joinus";
  settings.portfolio_to = "art@example.org";  // never asked for at home
  return settings;
}
HostSettings hosted_settings(const std::string& portfolio_to) {
  HostSettings settings = default_host_settings(true);
  settings.board_name = "Loopback Art";
  settings.board_label = "Art WHQ";
  settings.board_phone = "555.867.5309";
  settings.logon_user = "guest";
  settings.logon_password = "art";
  settings.portfolio_to = portfolio_to;
  return settings;
}
const std::string PORTFOLIO_PAGE = "https://loopback.example.org/portfolio";

// Rows 9-24, the part the closing screens draw, as a terminal shows it.
std::string closing_art(const TextScreen& screen) { return visible_screen_art(screen, 9, 24); }
std::string closing_fixture(const std::string& section) { return art_fixture("closing_screens.txt", section); }

// Whether a portfolio is asked for depends on the role and the host settings, and the request
// lengthens the run. Without it there are 2 sweeps and 1 pause; at home it adds two of each,
// hosted three of each. A sweep is 170 frames, so the hosted artist's 5 sweeps make 850.
TEST_F(ClosingScreens, ThePortfolioRequestAndTheLastScreenAtHomeAndHosted) {
  struct Case {
    const char* name;
    HostSettings settings;
    int role;
    int sweeps, pauses;
    const char* request;  // the fixture of the screen before the last pause; none when not asked
    const char* last;
  };
  const Case cases[] = {
      {"artist at home", home_settings(), 1, 4, 3, "at home: the portfolio request", "at home: send-to"},
      {"coder at home", home_settings(), 4, 4, 3, "at home: the portfolio request", "at home: send-to"},
      {"courier at home", home_settings(), 5, 2, 1, nullptr, "at home: send-to"},
      {"artist hosted, a portfolio page set", hosted_settings(PORTFOLIO_PAGE), 1, 5, 4, "hosted: the portfolio request",
       "hosted: received"},
      {"writer hosted, nowhere to send a portfolio", hosted_settings(""), 3, 2, 1, nullptr, "hosted: received"},
      {"distribution site hosted", hosted_settings(PORTFOLIO_PAGE), 6, 2, 1, nullptr, "hosted: received"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    install_run_settings(c.settings);
    // FINISH_APP takes no argument: the role reaches it through this global, as it does when the
    // menu sets it.
    BARNUM = c.role;
    QUESTION_SCREEN();
    ESSAY_DRAW();
    ScriptedConsole console;
    // Each screen shown before a delay, with the number of delays before it.
    std::vector<std::pair<TextScreen, std::size_t>> shown;
    // The screen is copied at each delay, because later drawing goes over the same text memory.
    console.on_present = [&](const TextScreen& screen, WaitKind kind) {
      if (kind == WaitKind::delay) shown.emplace_back(screen, console.delays.size());
    };
    // The one key that ends the wait on the last screen; the check for no keys left shows that it
    // was read.
    console.key('x');
    constexpr int BANNER_CELLS = cell_index(9, 0);  // rows 0-8
    Cell banner[BANNER_CELLS];
    std::copy(FARPTR, FARPTR + BANNER_CELLS, banner);
    FINISH_APP();
    EXPECT_EQ(console.count(DelayKind::sweep_frame), 170 * c.sweeps);
    EXPECT_EQ(console.count(DelayKind::closing_pause), c.pauses);

    // The last pause comes before the screen is cleared for the picture.
    std::size_t last_pause = 0;
    // A delay at index k has k delays before it, so the screen shown just ahead of the last pause
    // is the one recorded with that same number. Finding it this way keeps the test independent of
    // how many sweep frames come first.
    for (std::size_t k = 0; k < console.delays.size(); ++k)
      if (console.delays[k] == DelayKind::closing_pause) last_pause = k;
    const TextScreen* before_last_pause = nullptr;
    for (const auto& [screen, delays_before] : shown)
      if (delays_before == last_pause) before_last_pause = &screen;
    ASSERT_NE(before_last_pause, nullptr);
    if (c.request) {
      EXPECT_EQ(closing_art(*before_last_pause), closing_fixture(c.request));
    } else {
      EXPECT_EQ(closing_art(*before_last_pause), closing_fixture("thanks alone"));
    }
    EXPECT_EQ(closing_art(text_screen), closing_fixture(c.last));
    EXPECT_TRUE(std::equal(banner, banner + BANNER_CELLS, FARPTR)) << "rows 0-8 stay";
    EXPECT_EQ(console.keys_left(), 0u);
  }
}

// Nothing installed, as at home: the contact block of the build.
TEST_F(ClosingScreens, AtHomeTheContactBlockIsTheBuilds) {
  // No settings are installed here, so the names must come from build_defaults. The rows are
  // searched for the board texts, while the logon texts are checked at their exact column.
  ScriptedConsole console;
  console.key('x');
  FINISH_APP();
  EXPECT_NE(screen_row_text(13).find(build_defaults::BOARD_NAME), std::string::npos) << screen_row_text(13);
  EXPECT_NE(screen_row_text(14).find(build_defaults::BOARD_LABEL), std::string::npos) << screen_row_text(14);
  // The caption "username: " is 10 characters from column 57, so the name itself starts at column
  // 67.
  EXPECT_EQ(screen_row_text(19).substr(57, 10 + build_defaults::LOGON_USER.size()),
            "username: " + std::string(build_defaults::LOGON_USER));
  EXPECT_EQ(screen_row_text(20).substr(57, 10 + build_defaults::LOGON_PASSWORD.size()),
            "password: " + std::string(build_defaults::LOGON_PASSWORD));
}

// An extended key arrives as two codes, KEY_EXTENDED and then the scan code. If the closing wait
// read just the first, the scan code would stay behind and the menu would take it for a key of its
// own; here getch() would then return it in place of 'x'.
TEST_F(ClosingScreens, AnExtendedKeyEndsTheWaitWholeAndLeavesNothingForTheMenu) {
  ScriptedConsole console;
  console.extended(scan::ALT_D).key('x');  // Alt+D, then the menu's key
  FINISH_APP();
  EXPECT_EQ(getch(), 'x');
}

// Ctrl-Z starts the save, the size limit makes it fail partway, and the failure has to leave ESSAY
// as an ApplicationFailed before a closing screen is drawn.
TEST_F(ClosingScreens, ASaveThatFailsIsToldAndNeverThanked) {
  FPTR.create("ab-art.app");
  FileSizeLimit limit(100);  // the essay block is 954 bytes
  ScriptedConsole console;
  console.type("my essay").key(KEY_CTRL_Z).key(' ');
  bool thanked = false;
  // Looks at each screen presented, not just the final one, since a thank-you that was drawn and
  // then overwritten would otherwise go unnoticed.
  console.on_present = [&](const TextScreen&, WaitKind) {
    for (int row = 9; row <= 24; ++row) thanked |= screen_row_text(row).find("Thank you") != std::string::npos;
  };
  try {
    ESSAY();
    FAIL() << "the failure must reach the menu";
  } catch (const ApplicationFailed& failure) {
    // Does what start_role does with the same exception, so the rows checked below are those an
    // applicant would see.
    show_application_failure(failure);
  }
  EXPECT_FALSE(thanked);
  // Even the shortest closing sequence has two sweeps, so a count of zero shows that it never
  // began.
  EXPECT_EQ(console.count(DelayKind::sweep_frame), 0);
  EXPECT_EQ(screen_row_text(12).find("could not be saved") != std::string::npos, true) << screen_row_text(12);
  EXPECT_NE(screen_row_text(14).find("File too large"), std::string::npos) << screen_row_text(14);
  EXPECT_EQ(console.bells, 1);
  EXPECT_FALSE(FPTR.is_open());
}

}  // namespace
