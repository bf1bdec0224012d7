// Whole applications driven through the menu, compared byte for byte with
// the files they must leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_session.h"
#include "form/roles.h"
#include "tests/support/golden_application.h"

namespace {

using namespace golden;

void script_menu_choice(ScriptedConsole& console, int role) {
  for (int i = 1; i < role; ++i) console.extended(scan::RIGHT);
  console.key(KEY_ENTER).type("ab\r");
}

void script_answers(ScriptedConsole& console, const std::vector<Answer>& answers) {
  for (const Answer& a : answers) console.type(a.keys);
}

using WholeApplication = AppSession;

TEST_F(WholeApplication, EveryRoleAndBranchLeavesItsFileByteForByte) {
  struct Case {
    int role;
    char sysop, programmer, group, courier;
  };
  std::vector<Case> cases = {
      {1, 'y', 'y', 'y', 'n'}, {2, 'n', 'n', 'n', 'n'}, {3, 'y', 'n', 'n', 'n'},
      {4, 'Y', '\r', 'n', 'n'}, {5, 'n', 'y', 'n', 'y'}, {5, 'n', 'n', 'y', 'n'}, {6, 'n', 'n', 'n', 'n'},
  };
  // Every role the menu offers, as many as the questionnaires' fixture has.
  ASSERT_EQ(application_form().roles.size(), static_cast<std::size_t>(ROLE_COUNT));
  for (int role = 1; role <= ROLE_COUNT; ++role) cases.push_back({role, 'n', 'n', 'n', 'n'});
  for (const Case& c : cases) {
    SCOPED_TRACE("role " + std::to_string(c.role));
    ScriptedConsole console;
    auto answers = common(c.sysop, c.programmer, c.group);
    auto role = role_answers(c.role, c.courier);
    answers.insert(answers.end(), role.begin(), role.end());
    script_menu_choice(console, c.role);
    script_answers(console, answers);
    const std::vector<std::string> essay = {"I draw.", std::string(67, 'x'), "", "And I mean it."};
    // A full row moves on to the next by itself; the others end with Enter.
    for (const std::string& row : essay) row.size() == 67 ? console.type(row) : console.type(row).key(KEY_ENTER);
    console.key(KEY_CTRL_Z).key(' ').key(KEY_ESC);

    EXPECT_EQ(run(console), 0);
    EXPECT_EQ(console.keys_left(), 0u);
    EXPECT_EQ(file_bytes("ab" + suffix(c.role)), on_disk(HEADER + records(answers) + essay_block(essay)));
    EXPECT_EQ(BARNUM, c.role) << "the menu comes back with the same role";
  }
}

TEST_F(WholeApplication, EscInTheEssayKeepsEveryAnswerAndNoEssay) {
  ScriptedConsole console;
  auto answers = common('n', 'n', 'n');
  auto role = role_answers(5, 'n');
  answers.insert(answers.end(), role.begin(), role.end());
  script_menu_choice(console, 5);
  script_answers(console, answers);
  console.type("never saved").key(KEY_ESC).key(KEY_ESC);
  EXPECT_EQ(run(console), 0);
  std::string bytes = file_bytes("ab-cour.app");
  EXPECT_EQ(bytes, on_disk(HEADER + records(answers)));
  EXPECT_EQ(bytes.substr(bytes.size() - 23), "Pays For LD Calls   : n");
}

TEST_F(WholeApplication, TypedAnswersAreBoundedAndEditable) {
  ScriptedConsole console;
  script_menu_choice(console, 2);
  const std::string forty_one(41, 'q');
  console.type(std::string(39, 'a') + "\r");      // exactly 39
  console.type(forty_one + "\r");                 // two keys refused
  console.type("Annz\bie\r");                     // corrected
  console.key(KEY_ENTER);                             // empty
  console.type("x").extended(scan::LEFT).key(3).key(0x7F).type("y\r");  // keys that are not text
  EXPECT_EQ(run(console), EXIT_INPUT_ENDED);  // the script ends in the questions
  EXPECT_EQ(console.bells, 2);
  std::string bytes = file_bytes("ab-comp.app");
  EXPECT_EQ(bytes, on_disk(HEADER + "Real Name           : " + std::string(39, 'a') + "\nHandle              : " +
                           std::string(39, 'q') + "\nDoB                 : Annie" + "\nData Phone #        : " +
                           "\nVoice Phone #       : xy" + "\nAddress [1/3]       : "));
}

TEST_F(WholeApplication, AnExtendedKeyAtAYesNoQuestionRecordsZeroAndAnswersNothingElse) {
  ScriptedConsole console;
  script_menu_choice(console, 4);
  auto answers = common('n', 'n', 'n');
  answers.resize(12);  // up to the video card
  script_answers(console, answers);
  // Down at the SysOp question: 0 recorded, a no. The next yes/no question
  // waits for a key of its own.
  console.extended(scan::DOWN).type("n");
  EXPECT_EQ(run(console), EXIT_INPUT_ENDED);
  EXPECT_EQ(file_bytes("ab-code.app"),
            on_disk(HEADER + records(answers) + "\nSysOp               : " + std::string(1, '\0') +
                    "\nProgramming Experien: n\nPart Of Another Grou: "));
}

TEST_F(WholeApplication, TheSameNameTwiceLeavesTheSecondApplication) {
  ScriptedConsole console;
  for (const char* name : {"Ann", "Bob"}) {
    script_menu_choice(console, 1);
    auto answers = common('n', 'n', 'n');
    answers[0] = golden::typed("Real Name           : ", name);
    script_answers(console, answers);
    script_answers(console, role_answers(1));
    console.key(KEY_ESC);
  }
  console.key(KEY_ESC);
  EXPECT_EQ(run(console), 0);
  std::string bytes = file_bytes("ab-art.app");
  EXPECT_NE(bytes.find("Real Name           : Bob\r\n"), std::string::npos);
  EXPECT_EQ(bytes.find("Ann"), std::string::npos);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(WholeApplication, AltDAtTheSendToScreenIsOneKeyThatOnlyReturnsToTheMenu) {
  ScriptedConsole console;
  script_menu_choice(console, 3);
  script_answers(console, common('n', 'n', 'n'));
  script_answers(console, role_answers(3));
  // Alt+D ends the wait whole: its scan code 0x20 would read as Space at the
  // menu and start the writer's application again.
  console.key(KEY_CTRL_Z).extended(scan::ALT_D);
  EXPECT_EQ(run(console), EXIT_INPUT_ENDED);
  EXPECT_EQ(screen_row_text(13).find("two-letter abbreviation"), std::string::npos) << screen_row_text(13);
  EXPECT_EQ(BARNUM, 3);
  EXPECT_EQ(console.bells, 0);
}

}  // namespace
