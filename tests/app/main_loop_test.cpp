#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app_session.h"
#include "shell/menu.h"

namespace {

// Which button is raised: the role whose middle row is black on light grey.
int raised_role() {
  int raised = 0;
  for (int role = 1; role <= ROLE_COUNT; ++role) {
    int first = MENU_BUTTONS[role - 1].first_cell + 80 + 2;
    if (cell_attribute(FARPTR[first]) == BLACK_ON_GREY) raised = raised == 0 ? role : -1;
  }
  return raised;
}

struct MenuKeys {
  const char* name;
  std::vector<std::pair<bool, std::uint8_t>> keys;  // (extended, code)
  int barnum;
  int bells;
};

using MainLoop = AppSession;

TEST_F(MainLoop, KeyTable) {
  const std::vector<std::pair<bool, std::uint8_t>> once_round(ROLE_COUNT, {true, scan::RIGHT});
  const MenuKeys cases[] = {
      {"right", {{true, scan::RIGHT}}, 2, 0},
      {"right from the last role wraps to the first", once_round, 1, 0},
      {"left from the first role wraps to the last", {{true, scan::LEFT}}, ROLE_COUNT, 0},
      {"other extended keys ring", {{true, scan::UP}, {true, scan::DOWN}, {true, scan::HOME}, {true, scan::END},
                                    {true, scan::F1}, {true, 0xFF}}, 1, 6},
      {"letters, digits, Backspace and Tab ring", {{false, 'a'}, {false, '7'}, {false, KEY_BACKSPACE}, {false, KEY_TAB}, {false, KEY_DEL}}, 1, 5},
      {"an arrow typed ahead counts as its two codes", {{true, scan::LEFT}, {true, scan::LEFT}, {false, 'q'}}, ROLE_COUNT - 1, 1},
  };
  for (const MenuKeys& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedConsole console;
    for (auto [extended, code] : c.keys) extended ? console.extended(code) : console.key(code);
    int raised_at_end = 0;
    console.on_present = [&](const TextScreen&, WaitKind) { raised_at_end = raised_role(); };
    EXPECT_EQ(run(console), EXIT_INPUT_ENDED);
    EXPECT_EQ(BARNUM, c.barnum);
    EXPECT_EQ(raised_at_end, c.barnum);
    EXPECT_EQ(console.bells, c.bells);
    EXPECT_EQ(text_screen.cursor, (CursorPos{0, 0}));
  }
}

TEST_F(MainLoop, CreditsThenMenuWithArtistRaised) {
  ScriptedConsole console;
  std::vector<std::string> first_frame;
  int menus = 0;
  console.on_present = [&](const TextScreen&, WaitKind kind) {
    if (first_frame.empty()) {
      for (int row = 0; row < 25; ++row) first_frame.push_back(screen_row_text(row));
    }
    if (kind == WaitKind::key) {
      ++menus;
      EXPECT_EQ(raised_role(), 1);
      EXPECT_EQ(console.count(DelayKind::sweep_frame), 510);
    }
  };
  EXPECT_EQ(run(console), EXIT_INPUT_ENDED);
  EXPECT_EQ(menus, 1);
  EXPECT_EQ(console.presentations, 511);  // 510 frame delays and the menu's key wait
  ASSERT_EQ(first_frame.size(), 25u);
  EXPECT_EQ(first_frame[12], std::string(26, ' ') + "Coded by Quenwick [Morvex]" + std::string(28, ' '));
  for (int row = 0; row < 25; ++row) {
    if (row == 12) continue;
    EXPECT_EQ(first_frame[row], std::string(80, ' '));
  }
}

TEST_F(MainLoop, EscTypedDuringTheCreditsLeadsStraightToTheFarewell) {
  ScriptedConsole console;
  console.key(KEY_ESC);
  EXPECT_EQ(run(console), 0);
  // Three credit sweeps and the farewell line's.
  EXPECT_EQ(console.count(DelayKind::sweep_frame), 4 * 170);
  EXPECT_EQ(screen_row_text(20), std::string(27, ' ') + "thank you for applying!" + std::string(30, ' '));
  EXPECT_EQ(screen_row_colours(20), std::string(80, '8'));
  EXPECT_EQ(text_screen.cursor, (CursorPos{0, 22}));
  EXPECT_EQ(screen_row_text(19), std::string(80, ' '));
  EXPECT_EQ(screen_row_text(21), std::string(80, ' '));
}

TEST_F(MainLoop, EnterAndSpaceStartTheSelectedRoleAndSetItsSuffix) {
  ScriptedConsole console;
  // Musician by Enter; the script ends at the abbreviation.
  console.extended(scan::RIGHT).key(KEY_ENTER);
  EXPECT_EQ(run(console), EXIT_INPUT_ENDED);
  EXPECT_STREQ(FILE_EXT.data(), "-comp.app");

  // Artist by Space, after a longer suffix.
  ScriptedConsole again;
  BARNUM = 1;
  std::strcpy(FILE_EXT.data(), "-comp.app");
  again.key(' ');
  EXPECT_EQ(run_program_in_process(again, ProgramStart::as_left), EXIT_INPUT_ENDED);
  EXPECT_STREQ(FILE_EXT.data(), "-art.app");
  EXPECT_EQ(FILE_EXT[8], '\0');
  EXPECT_EQ(FILE_EXT[9], '\0') << "no trace of the longer suffix";
}

TEST_F(MainLoop, AFileThatCannotBeCreatedIsToldAndTheMenuComesBack) {
  std::filesystem::create_directory("ab-art.app");
  ScriptedConsole console;
  console.key(KEY_ENTER).type("ab\r");
  std::string told;
  int menus_after = 0;
  console.on_present = [&](const TextScreen&, WaitKind kind) {
    if (kind != WaitKind::key) return;
    if (told.empty() && screen_row_text(12).find("could not be started") != std::string::npos)
      told = screen_row_text(14);
    else if (!told.empty())
      menus_after += raised_role() == 1;
  };
  console.key(' ');  // the key that acknowledges the message
  EXPECT_EQ(run(console), EXIT_INPUT_ENDED);
  EXPECT_NE(told.find("ab-art.app"), std::string::npos) << told;
  EXPECT_EQ(menus_after, 1);
  EXPECT_EQ(console.bells, 1);
  EXPECT_TRUE(std::filesystem::is_directory("ab-art.app"));
}

}  // namespace
