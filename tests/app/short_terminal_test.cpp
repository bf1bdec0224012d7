// The whole program on a terminal of 80x24, the default of most terminal
// windows, in process through a real terminal emulator: every screen shows
// whole but for one blank row, and survives resizes to and from 80x25.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app_session.h"
#include "terminal/renderer.h"
#include "tests/support/golden_application.h"
#include "tests/support/vterm_screen.h"

namespace {

using namespace golden;

const TerminalProfile UTF8{};
const TerminalProfile BBS{TerminalProfile::Glyphs::cp437, TerminalProfile::Colours::bbs, true, true};

bool memory_shows(const TextScreen& screen, std::string_view text) {
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    std::string line;
    for (int column = 0; column < SCREEN_COLUMNS; ++column)
      line.push_back(static_cast<char>(cell_character(screen.cells[row * SCREEN_COLUMNS + column])));
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// Which of the program's screens the memory holds, by a text only it shows.
std::string screen_name(const TextScreen& screen, bool menu_seen) {
  struct Landmark {
    const char* text;
    const char* name;
  };
  static const Landmark landmarks[] = {
      {"A P P L i C A T i O N", "menu"},
      {"Please send your complete application to:", "send-to"},
      {"thank you for applying!", "farewell"},
      {"Now, tell us why", "essay"},
      {"What is your real name?", "question"},
  };
  for (const Landmark& landmark : landmarks)
    if (memory_shows(screen, landmark.text)) return landmark.name;
  return menu_seen ? "question or closing" : "credits";
}

// One whole application of an artist, an essay over several rows, the
// closing screens and the farewell.
void script_application(ScriptedConsole& console) {
  console.key(KEY_ENTER).type("ab\r");
  auto answers = common('y', 'n', 'n');
  auto role = role_answers(1);
  answers.insert(answers.end(), role.begin(), role.end());
  for (const Answer& a : answers) console.type(a.keys);
  console.type("I paint at night.").key(KEY_ENTER).type(std::string(67, 'x')).type("and ink");
  console.key(KEY_CTRL_Z).key(' ').key(KEY_ESC);
}

class ShortTerminal : public AppSession, public ::testing::WithParamInterface<TerminalProfile> {
 protected:
  void feed(VtermScreen& terminal, const std::string& bytes) {
    GetParam().glyphs == TerminalProfile::Glyphs::cp437 ? terminal.feed_cp437(bytes) : terminal.feed(bytes);
  }

  // What the terminal must show of `screen` after a render: all of it, or
  // all but the row the renderer left out, and the cursor where it belongs.
  void expect_shown(const VtermScreen& terminal, const Renderer& renderer, const TextScreen& screen, WaitKind kind) {
    ASSERT_FALSE(renderer.showing_notice());
    const RowMap& rows = renderer.row_map();
    ASSERT_EQ(rows.terminal_rows(), terminal.rows());
    ASSERT_TRUE(shows_text_screen(terminal, screen, GetParam(), rows.left_out()));
    if (kind != WaitKind::delay) {
      EXPECT_TRUE(terminal.cursor_visible());
      EXPECT_NE(rows.terminal_row(screen.cursor.y), RowMap::NONE) << "the cursor's row is on view";
      EXPECT_EQ(terminal.cursor(), (CursorPos{screen.cursor.x, rows.terminal_row(screen.cursor.y)}));
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Profiles, ShortTerminal, ::testing::Values(UTF8, BBS),
                         [](const auto& info) { return info.param.colours == TerminalProfile::Colours::bbs ? "bbs" : "utf8"; });

TEST_P(ShortTerminal, EveryScreenShowsWholeButForItsLowestBlankRow) {
  ScriptedConsole console;
  script_application(console);
  Renderer renderer(GetParam());
  VtermScreen terminal(SCREEN_ROWS - 1, SCREEN_COLUMNS);
  renderer.resize(SCREEN_COLUMNS, SCREEN_ROWS - 1);
  feed(terminal, renderer.begin_session());
  bool menu_seen = false;
  std::map<std::string, std::set<int>> left_out;  // by screen
  console.on_present = [&](const TextScreen& screen, WaitKind kind) {
    std::string out;
    renderer.render(screen, kind != WaitKind::delay, out);
    feed(terminal, out);
    std::string name = screen_name(screen, menu_seen);
    menu_seen = menu_seen || name == "menu";
    SCOPED_TRACE(name);
    expect_shown(terminal, renderer, screen, kind);
    left_out[name].insert(renderer.row_map().left_out());
  };
  EXPECT_EQ(run(console), 0);
  EXPECT_EQ(console.keys_left(), 0u);
  EXPECT_NE(file_bytes("ab-art.app").find("and ink"), std::string::npos);

  // The lowest blank row of each screen, as drawn.
  const std::map<std::string, std::set<int>> expected = {
      {"credits", {24}}, {"menu", {24}}, {"question", {24}}, {"question or closing", {24}},
      {"essay", {23}}, {"send-to", {24}}, {"farewell", {24}},
  };
  EXPECT_EQ(left_out, expected);
}

TEST_P(ShortTerminal, EveryScreenComesBackRightThrough80x25To80x24AndBack) {
  ScriptedConsole console;
  script_application(console);
  Renderer renderer(GetParam());
  VtermScreen terminal;
  feed(terminal, renderer.begin_session());
  int screens = 0;
  console.on_present = [&](const TextScreen& screen, WaitKind kind) {
    std::string out;
    renderer.render(screen, kind != WaitKind::delay, out);
    feed(terminal, out);
    // Every wait for a key or a line, and every 40th sweep frame, goes
    // through the round.
    if (kind == WaitKind::delay && ++screens % 40 != 0) return;
    for (int rows : {SCREEN_ROWS - 1, SCREEN_ROWS, SCREEN_ROWS - 1, SCREEN_ROWS}) {
      SCOPED_TRACE("80x" + std::to_string(rows));
      terminal.resize(rows, SCREEN_COLUMNS);
      renderer.resize(SCREEN_COLUMNS, rows);
      out.clear();
      renderer.render(screen, kind != WaitKind::delay, out);
      feed(terminal, out);
      expect_shown(terminal, renderer, screen, kind);
    }
  };
  EXPECT_EQ(run(console), 0);
}

}  // namespace
