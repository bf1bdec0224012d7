/*
 * Feeds the essay editor scripted keys and checks the text, colours, cursor, bells and file it
 * leaves. A script is a list of K values, played into a ScriptedConsole before ESSAY is called.
 * The editor is left in two ways here: Esc makes ESSAY return 1 and drops the text, while a script
 * that runs out ends the run with an exception and keeps what was typed. The file tests open the
 * global FPTR first, because ESSAY writes to it and closes it.
 */
#include "essay/essay_editor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app_session.h"
#include "form/application_file.h"
#include "tests/support/file_size_limit.h"

namespace {

// The editable part of a row (columns 7-73), trailing blanks cut.
std::string essay_row(int row) {
  std::string text = screen_row_text(row).substr(7, 67);
  // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the result is the
  // empty string.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// One key of a script: a character code, or an extended key by scan code.
struct K {
  // Chooses between console.extended and console.key when the script is played.
  bool extended;
  std::uint8_t code;
};
K ext(std::uint8_t scan) { return {true, scan}; }
std::vector<K> text(const std::string& s) {
  std::vector<K> keys;
  // The cast keeps codes from 0x80 up positive where char is signed.
  for (char c : s) keys.push_back({false, static_cast<std::uint8_t>(c)});
  return keys;
}
// Scripts are joined from left to right, so the leftmost part must already be a vector:
// text("abc") + Enter works, but two single keys cannot be added and need a braced vector.
std::vector<K> operator+(std::vector<K> a, const std::vector<K>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::vector<K> operator+(std::vector<K> a, K b) {
  a.push_back(b);
  return a;
}
const K Enter{false, KEY_ENTER}, Backspace{false, KEY_BACKSPACE};

// Only the rows listed are compared, so an empty list checks just the cursor and the bells. The
// bell count is exact, which makes zero a check for silence.
struct EditCase {
  const char* name;
  std::vector<K> keys;
  std::vector<std::pair<int, std::string>> rows;  // row and its expected text
  CursorPos cursor;                               // where Esc was read
  int bells;
};

using EssayEditor = AppSession;

// The cases share one fixture and nothing is reset between them, so ESSAY itself must start with
// an empty box and the cursor at 7,13. The control-code case depends on it: it expects row 13
// blank right after a case that left text there.
TEST_F(EssayEditor, KeysAndTheWrapRule) {
  const std::string full(67, 'a');
  const std::string digits = "0123456789";
  // Two cases traced: Ctrl-End goes to 73,21, where "z" fills the last cell; with no row below,
  // the cursor returns to 7,21 with a bell, and inserting "q" pushes "z" off the row. Ten digits
  // fill columns 7-16; Left puts the cursor on 16, and Backspace removes the "8" at 15.
  const EditCase cases[] = {
      {"start", {}, {{13, ""}}, {7, 13}, 0},
      {"a full row moves to the next row silently", text(full), {{13, full}, {14, ""}}, {7, 14}, 0},
      {"the last cell of row 21 stays on row 21 with a bell, and insert pushes it out",
       std::vector<K>{ext(scan::CTRL_END)} + text("zq"), {{21, "q"}}, {8, 21}, 1},
      {"Enter on the last row", std::vector<K>{ext(scan::CTRL_END), Enter}, {}, {7, 21}, 1},
      {"Up on the first row", std::vector<K>{ext(scan::UP)}, {}, {7, 13}, 1},
      {"Down on the last row", std::vector<K>{ext(scan::CTRL_END), ext(scan::DOWN)}, {}, {73, 21}, 1},
      {"Right at the row end goes to the next row", std::vector<K>{ext(scan::END), ext(scan::RIGHT)}, {}, {7, 14}, 0},
      {"Left at the row start goes to the row above",
       std::vector<K>{ext(scan::DOWN), ext(scan::LEFT)}, {}, {73, 13}, 0},
      {"Left at the first cell of all", std::vector<K>{ext(scan::LEFT)}, {}, {73, 13}, 1},
      {"Home and Ctrl-Home", text("abc") + Enter + text("de") + ext(scan::HOME) + ext(scan::CTRL_HOME), {}, {7, 13}, 0},
      {"Delete in the middle pulls the row left",
       text(digits) + ext(scan::HOME) + ext(scan::RIGHT) + ext(scan::DELETE), {{13, "023456789"}}, {8, 13}, 0},
      {"Delete at the last column only blanks it",
       text(full) + ext(scan::UP) + ext(scan::END) + ext(scan::DELETE), {{13, std::string(66, 'a')}}, {73, 13}, 0},
      {"Backspace removes the character left of the cursor",
       text(digits) + ext(scan::LEFT) + Backspace, {{13, "012345679"}}, {15, 13}, 0},
      {"Backspace at the row start moves up and removes nothing",
       text("keep") + Enter + text("x") + ext(scan::HOME) + Backspace, {{13, "keep"}, {14, "x"}}, {73, 13}, 0},
      {"insert mode pushes the row right; a full row loses its last cell",
       text(full) + ext(scan::UP) + ext(scan::HOME) + text("b"), {{13, "b" + std::string(66, 'a')}}, {8, 13}, 0},
      {"overwrite mode after Insert",
       text(digits) + ext(scan::HOME) + ext(scan::INSERT) + text("xy"), {{13, "xy23456789"}}, {9, 13}, 0},
      {"control codes and DEL ring the bell and write nothing",
       std::vector<K>{{false, KEY_TAB}, {false, 3}, {false, KEY_DEL}, {false, 1}}, {{13, ""}}, {7, 13}, 4},
      {"the code page's upper half is text",
       std::vector<K>{{false, 0x82}, {false, 0x9C}, {false, 0xC4}, {false, 0xFE}}, {{13, "\x82\x9c\xc4\xfe"}}, {11, 13}, 0},
      {"other extended keys are silent",
       std::vector<K>{ext(scan::PAGE_UP), ext(scan::PAGE_DOWN), ext(scan::F1)}, {{13, ""}}, {7, 13}, 0},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedConsole console;
    for (const K& k : c.keys) k.extended ? console.extended(k.code) : console.key(k.code);
    // Without this Esc the script would run out, and ESSAY would throw instead of returning.
    console.key(KEY_ESC);
    EXPECT_EQ(ESSAY(), 1);
    EXPECT_EQ(console.keys_left(), 0u);
    for (const auto& [row, expected] : c.rows) EXPECT_EQ(essay_row(row), expected) << "row " << row;
    EXPECT_EQ(text_screen.cursor, c.cursor) << "at " << text_screen.cursor.x << "," << text_screen.cursor.y;
    EXPECT_EQ(console.bells, c.bells);
  }
}

// Cells move with their colour. Deleting the "h" shifts "ello" to columns 7-10 and brings the
// untouched grey blank from 12 into 11, while the cell freed at 73 is filled with a red blank.
// Hence red is expected below 11 and at 73 only.
TEST_F(EssayEditor, TypedTextIsRedAndEditsNeverLeaveTheRow) {
  ScriptedConsole console;
  console.type("hello").extended(scan::HOME).extended(scan::DELETE).key(KEY_ESC);
  ESSAY();
  EXPECT_EQ(essay_row(13), "ello");
  // The cell emptied at the row's end is a red blank; the rest were never typed into.
  for (int x = 7; x <= 73; ++x) EXPECT_EQ(cell_attribute(FARPTR[cell_index(13, x)]), x < 11 || x == 73 ? 4 : 7) << x;
  EXPECT_EQ(FARPTR[cell_index(13, 4)], make_cell(BOX_VERTICAL, DARK_GREY)) << "the box's side line";
}

TEST_F(EssayEditor, EscClosesTheFileWithoutAnEssay) {
  FPTR.create("ab-art.app");
  FPTR.write("\nSysOp               : n");
  ScriptedConsole console;
  console.type("words").key(KEY_ESC);
  EXPECT_EQ(ESSAY(), 1);
  EXPECT_FALSE(FPTR.is_open());
  EXPECT_EQ(file_bytes("ab-art.app"), "\r\nSysOp               : n");
}

// The run ends while the essay is written (the script runs out here, as
// input ends on a dropped line; a signal ends it the same way): what was
// typed is kept as Ctrl-Z would keep it, without the closing screens; a box
// with nothing in it adds no block. Either way the file is closed.
TEST_F(EssayEditor, TheEndOfTheRunKeepsTheEssayTypedSoFar) {
  // The optional keeps "no block at all" apart from a block whose rows are blank.
  struct Case {
    const char* name;
    std::vector<K> keys;
    std::optional<std::vector<std::string>> essay;  // the block's rows from row 13; none: no block
  };
  const Case cases[] = {
      {"text on two rows", text("Dear Morvex,") + Enter + text("let me in"), std::vector<std::string>{"Dear Morvex,", "let me in"}},
      {"nothing typed", {}, std::nullopt},
      {"only moves", std::vector<K>{ext(scan::DOWN), ext(scan::END), ext(scan::INSERT)}, std::nullopt},
      {"typed and taken back", text("no") + Backspace + Backspace, std::nullopt},
  };
  const std::string record = "\nSysOp               : n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Creating the file again empties it, so no case sees the block an earlier one wrote.
    FPTR.create("ab-art.app");
    FPTR.write(record);
    ScriptedConsole console;
    for (const K& k : c.keys) k.extended ? console.extended(k.code) : console.key(k.code);
    CursorPos last_cursor{};
    // Follows the cursor up to the last wait. SAVE_ESSAY called directly leaves it at 75,22, so
    // comparing the two shows whether keeping the essay disturbed the screen.
    console.on_present = [&](const TextScreen& screen, WaitKind) { last_cursor = screen.cursor; };
    EXPECT_EQ(run_part_until_end([] { ESSAY(); }), EXIT_INPUT_ENDED);
    EXPECT_FALSE(FPTR.is_open());
    EXPECT_EQ(console.count(DelayKind::sweep_frame), 0) << "no closing screens";
    EXPECT_EQ(text_screen.cursor, last_cursor) << "the screen is left as it was last shown";
    EXPECT_EQ(file_bytes("ab-art.app"), on_disk(record + (c.essay ? golden::essay_block(*c.essay) : "")));
  }
}

TEST_F(EssayEditor, AnEssayThatCannotBeKeptAtTheEndStillEndsTheRun) {
  const std::string record = "\nSysOp               : n";
  FPTR.create("ab-art.app");
  FPTR.write(record);
  FPTR.sync();
  // The limit is the size on disk, where the line feed has become CR LF, one byte more than
  // record.size(). The record was synced beforehand, so it is already in the file when the limit
  // starts.
  FileSizeLimit limit(on_disk(record).size());  // not one byte of the essay fits
  ScriptedConsole console;
  console.type("my essay");
  // run_part_until_end catches ProgramEnd alone, so a save failure that escaped as
  // ApplicationFailed would fail the test instead of giving this status.
  EXPECT_EQ(run_part_until_end([] { ESSAY(); }), EXIT_INPUT_ENDED);
  EXPECT_FALSE(FPTR.is_open());
  limit.lift();
  EXPECT_EQ(file_bytes("ab-art.app"), on_disk(record));
}

}  // namespace
