// The essay read back into the file, and the closing screens.
#include <gtest/gtest.h>

#include <string>

#include "app_session.h"
#include "essay/closing_screens.h"
#include "essay/essay_capture.h"
#include "essay/essay_editor.h"
#include "form/application_failure.h"
#include "form/application_file.h"
#include "form/question_screen.h"
#include "essay/contact_block.h"
#include "screen/console.h"
#include "tests/support/file_size_limit.h"

namespace {

std::string block_line(const std::string& text_at_7 = "") {
  std::string line(76, ' ');
  line.replace(7, text_at_7.size(), text_at_7);
  return line + "\n";
}

using EssayCapture = AppSession;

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

  FPTR.create("ab-art.app");
  ScriptedConsole console;
  SAVE_ESSAY();
  EXPECT_FALSE(FPTR.is_open());
  EXPECT_EQ(text_screen.cursor, (CursorPos{75, 22}));

  std::string expected = essay_heading_text();
  expected += block_line();                                                    // row 12: box corners
  expected += block_line("L" + std::string(65, ' ') + "R");                    // row 13
  expected += block_line(full);                                                // row 14
  expected += block_line("    \xe9~");                                      // row 15
  for (int row = 16; row <= 20; ++row) expected += block_line();
  expected += std::string(75, ' ') + "!\n";                                    // row 21
  expected += block_line();                                                    // row 22
  EXPECT_EQ(file_bytes("ab-art.app"), on_disk(expected));
}

using ClosingScreens = AppSession;

TEST_F(ClosingScreens, ArtRolesAreAskedForAPortfolioOthersAreNot) {
  struct Case {
    int role;
    int sweeps, pauses;
    bool portfolio;
  };
  for (const Case& c : {Case{1, 4, 3, true}, Case{4, 4, 3, true}, Case{5, 2, 1, false}, Case{6, 2, 1, false}}) {
    SCOPED_TRACE("role " + std::to_string(c.role));
    BARNUM = c.role;
    QUESTION_SCREEN();
    ESSAY_DRAW();
    ScriptedConsole console;
    std::vector<std::string> row11_during;
    console.on_present = [&](const TextScreen&, WaitKind kind) {
      if (kind == WaitKind::delay) row11_during.push_back(screen_row_text(11));
    };
    console.key('x');
    constexpr int BANNER_CELLS = cell_index(9, 0);  // rows 0-8
    Cell banner[BANNER_CELLS];
    std::copy(FARPTR, FARPTR + BANNER_CELLS, banner);
    FINISH_APP();
    EXPECT_EQ(console.count(DelayKind::sweep_frame), 170 * c.sweeps);
    EXPECT_EQ(console.count(DelayKind::closing_pause), c.pauses);
    bool asked = false;
    for (const std::string& row : row11_during) asked |= row.find("portfolio") != std::string::npos ||
                                                         row.find("abilities") != std::string::npos;
    EXPECT_EQ(asked, c.portfolio);

    // The screen at the end.
    EXPECT_TRUE(std::equal(banner, banner + BANNER_CELLS, FARPTR)) << "rows 0-8 stay";
    EXPECT_EQ(screen_row_text(9), std::string(80, ' '));
    EXPECT_EQ(screen_row_text(10), std::string(19, ' ') + "Please send your complete application to:" + std::string(20, ' '));
    EXPECT_EQ(screen_row_colours(10), std::string(80, '8'));
    EXPECT_EQ(screen_row_text(11), std::string(80, ' '));
    for (int i = cell_index(22, 0); i < SCREEN_CELLS; ++i) ASSERT_EQ(FARPTR[i], make_cell(0, BLACK)) << i;
    // The contact block as this build sets it; the phone number's two
    // separators always stand as red middle dots.
    using namespace contact_block;
    std::string phone(BOARD_PHONE);
    phone[3] = phone[7] = '\xFA';
    EXPECT_EQ(screen_row_text(13).substr(57, 16), BOARD_NAME);
    EXPECT_EQ(screen_row_colours(13).substr(57, 16), "cccccc4444444888");
    EXPECT_EQ(screen_row_text(14).substr(60, 10), BOARD_LABEL);
    EXPECT_EQ(screen_row_text(16).substr(59, 12), phone);
    EXPECT_EQ(screen_row_colours(16).substr(59, 12), "888488848888");
    EXPECT_EQ(screen_row_text(18).substr(59, 11), "Logon using");
    EXPECT_EQ(screen_row_text(19).substr(57, 16), "username: " + std::string(LOGON_USER));
    EXPECT_EQ(screen_row_colours(19).substr(57, 16), "8888888888cc4448");
    EXPECT_EQ(screen_row_text(20).substr(57, 16), "password: " + std::string(LOGON_PASSWORD));
    EXPECT_EQ(console.keys_left(), 0u);
  }
}

TEST_F(ClosingScreens, AnExtendedKeyEndsTheWaitWholeAndLeavesNothingForTheMenu) {
  ScriptedConsole console;
  console.extended(scan::ALT_D).key('x');  // Alt+D, then the menu's key
  FINISH_APP();
  EXPECT_EQ(getch(), 'x');
}

TEST_F(ClosingScreens, ASaveThatFailsIsToldAndNeverThanked) {
  FPTR.create("ab-art.app");
  FileSizeLimit limit(100);  // the essay block is 954 bytes
  ScriptedConsole console;
  console.type("my essay").key(KEY_CTRL_Z).key(' ');
  bool thanked = false;
  console.on_present = [&](const TextScreen&, WaitKind) {
    for (int row = 9; row <= 24; ++row) thanked |= screen_row_text(row).find("Thank you") != std::string::npos;
  };
  try {
    ESSAY();
    FAIL() << "the failure must reach the menu";
  } catch (const ApplicationFailed& failure) {
    show_application_failure(failure);
  }
  EXPECT_FALSE(thanked);
  EXPECT_EQ(console.count(DelayKind::sweep_frame), 0);
  EXPECT_EQ(screen_row_text(12).find("could not be saved") != std::string::npos, true) << screen_row_text(12);
  EXPECT_NE(screen_row_text(14).find("File too large"), std::string::npos) << screen_row_text(14);
  EXPECT_EQ(console.bells, 1);
  EXPECT_FALSE(FPTR.is_open());
}

}  // namespace
