#include "form/question_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "app_session.h"
#include "tests/support/screen_art.h"

namespace {

// A bar as its text and a colour line, one hex digit per cell.
// A bar's colours, one hex digit per cell of the text: first and last light
// red (c), second, third and last but one red (4), the rest dark grey (8).
struct BarCase {
  const char* text;
  bool plain_third;
  int first_column;
  std::string colours;
};

TEST(QuestionBar, ColoursByTheRuleAndTheOneBarThatDeparts) {
  const BarCase cases[] = {
      // A r e _ y o u _ a _ S y s O p ?   (the blank after "e" takes its red)
      {"Are you a SysOp?", false, 32, "c444" + std::string(10, '8') + "4c"},
      // D o _ y o u ...: only "o" and the blank after it red
      {"Do you have any programming experience?", true, 20, "c44" + std::string(34, '8') + "4c"},
      {"Do you have any programming experience?", false, 20, "c444" + std::string(33, '8') + "4c"},
      {"How many users are in some way or another artists (estimate)?", false, 9, "c444" + std::string(55, '8') + "4c"},
  };
  for (const BarCase& c : cases) {
    SCOPED_TRACE(c.text);
    QuestionBar bar = make_question_bar(c.text, c.plain_third);
    std::string text(c.text);
    std::string row, colours;
    for (Cell cell : bar) {
      row += static_cast<char>(cell_character(cell));
      colours += "0123456789abcdef"[cell_attribute(cell)];
    }
    const int after = 80 - c.first_column - static_cast<int>(text.size());
    EXPECT_EQ(row, std::string(c.first_column, ' ') + text + std::string(after, ' '));
    EXPECT_EQ(colours, std::string(c.first_column, '7') + c.colours + std::string(after, '7'));
  }
}

using QuestionScreen = AppSession;

TEST_F(QuestionScreen, BannerBoxAndDottedField) {
  for (int i = 0; i < 2000; ++i) FARPTR[i] = make_cell('#', 0x1E);
  QUESTION_SCREEN();
  EXPECT_EQ(screen_art(text_screen, 9, 24), art_fixture("question_screen.txt", "empty"));
  EXPECT_EQ(text_screen.cursor, (CursorPos{0, 0}));
}

TEST_F(QuestionScreen, AShortQuestionAfterALongOneLeavesNoTrace) {
  QUESTION_SCREEN();
  show_question(make_question_bar("How many users are in some way or another artists (estimate)?"));
  show_question(make_question_bar("Are you sane?"));
  EXPECT_EQ(screen_row_text(13), std::string(33, ' ') + "Are you sane?" + std::string(34, ' '));
  EXPECT_EQ(text_screen.cursor, (CursorPos{20, 15}));
}

TEST_F(QuestionScreen, TypedAnswerShowsOverTheDotsAndIsWipedAfter) {
  QUESTION_SCREEN();
  show_question(make_question_bar("What is your handle?"));
  ScriptedConsole console;
  console.type("annie");
  std::string shown;
  console.on_present = [&](const TextScreen&, WaitKind) { shown = screen_row_text(15).substr(20, 8); };
  console.key(KEY_ENTER);
  GET_ANSWER();
  EXPECT_EQ(shown, "annie\xFA\xFA\xFA");
  EXPECT_EQ(screen_row_text(15), std::string(20, ' ') + std::string(40, '\xFA') + std::string(20, ' '));
}

}  // namespace
