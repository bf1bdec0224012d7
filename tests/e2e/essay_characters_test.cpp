// Characters typed in UTF-8 at the essay of a real run: each that has a code
// page 437 form shows and is saved as that code, as in the question fields;
// one that has none rings the bell once and leaves nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/golden_application.h"
#include "tests/support/pty_harness.h"
#include "tests/support/run_directory.h"

namespace {

using namespace golden;

constexpr const char* TITLE = "A P P L i C A T i O N  G E N E R A T O R";

struct TypedCase {
  const char* name;
  std::string typed;     // UTF-8, as a terminal sends it
  std::u32string shown;  // what the essay row shows from its first column
  std::string saved;     // the row's text in the file, code page 437
  int bells;
};

std::size_t bells_in(const std::string& output) {
  return static_cast<std::size_t>(std::count(output.begin(), output.end(), '\a'));
}

using EssayCharacters = RunDirectoryTest;

TEST_F(EssayCharacters, EveryCharacterWithACodePage437FormIsKeptAndOneWithoutRingsOnce) {
  const TypedCase cases[] = {
      {"e acute", "[\u00e9]", U"[\u00e9]", "[\x82]", 0},
      {"u diaeresis", "M\u00fcller", U"M\u00fcller", "M\x81ller", 0},
      {"n tilde", "[\u00f1]", U"[\u00f1]", "[\xa4]", 0},
      {"pound", "[\u00a3]", U"[\u00a3]", "[\x9c]", 0},
      {"one half", "[\u00bd]", U"[\u00bd]", "[\xab]", 0},
      {"box drawing", "[\u256c\u2500]", U"[\u256c\u2500]", "[\xce\xc4]", 0},
      {"no code page 437 form", "[\u20ac]", U"[]", "[]", 1},
      {"letter and combining mark", "[e\u0301]", U"[\u00e9]", "[\x82]", 0},
  };
  PtyHarness run(options());
  ASSERT_TRUE(run.wait_for_text(TITLE));
  std::vector<Answer> answers = common('n', 'n', 'n');
  for (const Answer& a : role_answers(1)) answers.push_back(a);
  std::string keys = "\rab\r";
  for (const Answer& a : answers) keys += a.keys;
  run.type(keys);
  ASSERT_TRUE(run.wait_for_text("Now, tell us why you want to join Morvex"));

  std::vector<std::string> essay;
  int row = 13;
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t bells_before = bells_in(run.output());
    run.type(c.typed);
    EXPECT_TRUE(run.wait_until([&](const VtermScreen& screen) {
      for (std::size_t k = 0; k < c.shown.size(); ++k)
        if (screen.glyph(row, 7 + static_cast<int>(k)) != c.shown[k]) return false;
      return screen.cursor() == CursorPos{7 + static_cast<int>(c.shown.size()), row};
    })) << run.screen().text();
    EXPECT_EQ(bells_in(run.output()) - bells_before, static_cast<std::size_t>(c.bells));
    essay.push_back(c.saved);
    run.type("\r");
    ++row;
  }
  run.type("\x1a");
  ASSERT_TRUE(run.wait_for_text("Please send your complete application to:", std::chrono::seconds(20)));
  EXPECT_EQ(file_bytes("ab-art.app"), on_disk(HEADER + records(answers) + essay_block(essay)));
  run.type(" ");
  ASSERT_TRUE(run.wait_for_text(TITLE));
  run.type("\x1b");
  EXPECT_TRUE(run.wait_for_exit().has_value());
}

}  // namespace
