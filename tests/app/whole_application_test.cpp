// Whole applications driven through the menu, compared byte for byte with
// the files they must leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_session.h"

namespace {

constexpr std::uint8_t CTRL_Z = 26, ESC = 27, ENTER = 13;

const std::string HEADER = [] {
  const std::string rule = std::string(26, ' ') + std::string(28, '\xC4') + "\n";
  return rule + std::string(25, ' ') + "\xFA\xFE  Morvex Application 2.0  \xFE\xFA\n" + rule + "\n\n";
}();

// One answer as the script gives it, and the record it must leave.
struct Answer {
  std::string label;  // with its leading LF or LF TAB
  std::string keys;   // typed keys; for a yes/no question its one key
  std::string recorded;
};

Answer typed(std::string label, std::string text) { return {std::move(label), text + "\r", text}; }
Answer key(std::string label, char k) { return {std::move(label), std::string(1, k), std::string(1, k)}; }

std::vector<Answer> common(char sysop, char programmer, char group) {
  std::vector<Answer> a = {
      typed("Real Name           : ", "Ann Other"),     typed("\nHandle              : ", "annie"),
      typed("\nDoB                 : ", "1975-04-01"),   typed("\nData Phone #        : ", "555-0100"),
      typed("\nVoice Phone #       : ", ""),             typed("\nAddress [1/3]       : ", "1 Main St"),
      typed("\nAddress [2/3]       : ", "Springfield"),   typed("\nAddress [3/3]       : ", "USA"),
      typed("\nInternet Address    : ", "ann@example.org"), typed("\nType Of Computer    : ", "486-33"),
      typed("\nModem               : ", "14.4k"),         typed("\nVideo Card          : ", "VGA 640x480"),
      key("\nSysOp               : ", sysop),
  };
  if (sysop == 'y') {
    a.push_back(typed("\n\tBoard's Name            : ", "The Pit"));
    a.push_back(typed("\n\tBoard's Primary Phone # : ", "555-0199"));
    a.push_back(typed("\n\tBoard's Highest Speed   : ", "28.8k"));
    a.push_back(typed("\n\tNUP/Other Info          : ", "none"));
  }
  a.push_back(key("\nProgramming Experien: ", programmer));
  if (programmer == 'y') {
    a.push_back(typed("\n\tLanguage Most Fluent Wit: ", "C"));
    a.push_back(typed("\n\tOther Languages         : ", "Pascal, asm"));
  }
  a.push_back(key("\nPart Of Another Grou: ", group));
  if (group == 'y') a.push_back(typed("\n\tName Of Group And Positi: ", "None, yet"));
  return a;
}

std::vector<Answer> role_answers(int role, char courier_key = 'n') {
  auto labels = [](std::vector<std::string> ls) {
    std::vector<Answer> a;
    for (std::size_t i = 0; i < ls.size(); ++i) a.push_back(typed("\n" + ls[i], "answer " + std::to_string(i + 1)));
    return a;
  };
  switch (role) {
    case 1: return labels({"Time Doing Art      : ", "Types Of Art        : ", "Best Ansi/Vga/(?)   : ",
                           "Taken Art Classes   : ", "Time Takes To Draw  : "});
    case 2: return labels({"Instruments Played  : ", "Musical Experience  : ", "Time Composing      : ",
                           "Preferred Format    : "});
    case 3: return labels({"Are You Sane        : ", "Urges That Overtake : ", "Favorite Authors    : ",
                           "Often Gets Inspired : ", "Classes Taken       : ", "Best Piece          : "});
    case 4: return labels({"How Long Programming: ", "Programming Classes : ", "Effects Can Code    : ",
                           "Best Accomplishment : "});
    case 5: {
      std::vector<Answer> a = {key("\nPays For LD Calls   : ", courier_key)};
      if (courier_key == 'y') a.push_back(typed("\n\tWilling To Spend / Month: ", "$20"));
      return a;
    }
    default: return labels({"# Of Users          : ", "# Of LD Users       : ", "# Of Artists (est)  : ",
                            "Message Networks    : ", "BBS's Affiliations  : ", "Main Focus Of BBS   : ",
                            "Other Areas         : ", "# Of Nodes          : ", "Megs Of Storage     : ",
                            "Hide # In Lists     : "});
  }
}

// The essay block for text typed from column 7 of rows 13 onwards.
std::string essay_block(const std::vector<std::string>& rows) {
  std::string block = "\n\n" + std::string(34, ' ') + "\xFE Essay \xFE\n" + std::string(33, ' ') + std::string(12, '\xC4') + "\n";
  for (int row = 12; row <= 22; ++row) {
    std::string line(76, ' ');
    std::size_t i = static_cast<std::size_t>(row - 13);
    if (row >= 13 && row <= 21 && i < rows.size()) line.replace(7, rows[i].size(), rows[i]);
    block += line + "\n";
  }
  return block;
}

void script_menu_choice(ScriptedConsole& console, int role) {
  for (int i = 1; i < role; ++i) console.extended(scan::RIGHT);
  console.key(ENTER).type("ab\r");
}

void script_answers(ScriptedConsole& console, const std::vector<Answer>& answers) {
  for (const Answer& a : answers) console.type(a.keys);
}

std::string records(const std::vector<Answer>& answers) {
  std::string out;
  for (const Answer& a : answers) out += a.label + a.recorded;
  return out;
}

const char* const SUFFIXES[7] = {"", "-art.app", "-comp.app", "-lit.app", "-code.app", "-cour.app", "-site.app"};

using WholeApplication = AppSession;

TEST_F(WholeApplication, EveryRoleAndBranchLeavesItsFileByteForByte) {
  struct Case {
    int role;
    char sysop, programmer, group, courier;
  };
  const Case cases[] = {
      {1, 'y', 'y', 'y', 'n'}, {2, 'n', 'n', 'n', 'n'}, {3, 'y', 'n', 'n', 'n'},
      {4, 'Y', '\r', 'n', 'n'}, {5, 'n', 'y', 'n', 'y'}, {5, 'n', 'n', 'y', 'n'}, {6, 'n', 'n', 'n', 'n'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("role " + std::to_string(c.role));
    BARNUM = 1;
    ScriptedConsole console;
    auto answers = common(c.sysop, c.programmer, c.group);
    auto role = role_answers(c.role, c.courier);
    answers.insert(answers.end(), role.begin(), role.end());
    script_menu_choice(console, c.role);
    script_answers(console, answers);
    const std::vector<std::string> essay = {"I draw.", std::string(67, 'x'), "", "And I mean it."};
    // A full row moves on to the next by itself; the others end with Enter.
    for (const std::string& row : essay) row.size() == 67 ? console.type(row) : console.type(row).key(ENTER);
    console.key(CTRL_Z).key(' ').key(ESC);

    EXPECT_EQ(run(MAIN), 0);
    EXPECT_EQ(console.keys_left(), 0u);
    EXPECT_EQ(file_bytes(std::string("ab") + SUFFIXES[c.role]), on_disk(HEADER + records(answers) + essay_block(essay)));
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
  console.type("never saved").key(ESC).key(ESC);
  EXPECT_EQ(run(MAIN), 0);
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
  console.key(ENTER);                             // empty
  console.type("x").extended(scan::LEFT).key(3).key(0x7F).type("y\r");  // keys that are not text
  EXPECT_EQ(run(MAIN), EXIT_INPUT_ENDED);  // the script ends in the questions
  EXPECT_EQ(console.bells, 2);
  std::string bytes = file_bytes("ab-comp.app");
  EXPECT_EQ(bytes, on_disk(HEADER + "Real Name           : " + std::string(39, 'a') + "\nHandle              : " +
                           std::string(39, 'q') + "\nDoB                 : Annie" + "\nData Phone #        : " +
                           "\nVoice Phone #       : xy" + "\nAddress [1/3]       : "));
}

TEST_F(WholeApplication, AnExtendedKeyAtAYesNoQuestionRecordsZeroAndLeavesItsScanCode) {
  ScriptedConsole console;
  script_menu_choice(console, 4);
  auto answers = common('n', 'n', 'n');
  answers.resize(12);  // up to the video card
  script_answers(console, answers);
  // Down at the SysOp question: 0 recorded; its scan code 0x50 ("P")
  // answers the next yes/no question.
  console.extended(scan::DOWN).type("n");
  EXPECT_EQ(run(MAIN), EXIT_INPUT_ENDED);
  EXPECT_EQ(file_bytes("ab-code.app"),
            on_disk(HEADER + records(answers) + "\nSysOp               : " + std::string(1, '\0') +
                    "\nProgramming Experien: P\nPart Of Another Grou: n\nHow Long Programming: "));
}

TEST_F(WholeApplication, TheSameNameTwiceLeavesTheSecondApplication) {
  ScriptedConsole console;
  for (const char* name : {"Ann", "Bob"}) {
    script_menu_choice(console, 1);
    auto answers = common('n', 'n', 'n');
    answers[0] = typed("Real Name           : ", name);
    script_answers(console, answers);
    script_answers(console, role_answers(1));
    console.key(ESC);
  }
  console.key(ESC);
  EXPECT_EQ(run(MAIN), 0);
  std::string bytes = file_bytes("ab-art.app");
  EXPECT_NE(bytes.find("Real Name           : Bob\r\n"), std::string::npos);
  EXPECT_EQ(bytes.find("Ann"), std::string::npos);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

}  // namespace
