// The plain run in process: the same answers give the file the full-screen
// run gives, byte for byte; its output is text a screen reader reads; its
// menu, essay and ends behave as the full-screen run's do.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "app_session.h"
#include "tests/support/golden_application.h"
#include "tests/support/plain_text_check.h"

namespace {

using namespace golden;

// The keys of one application after the menu's choice, the same for both
// runs: the abbreviation, the answers, the essay's rows and what ends it.
struct Application {
  int role = 1;
  std::vector<Answer> answers;
  std::vector<std::string> essay;
};

Application application(int role, char sysop, char programmer, char group, char courier) {
  Application a;
  a.role = role;
  a.answers = common(sysop, programmer, group);
  for (const Answer& r : role_answers(role, courier)) a.answers.push_back(r);
  a.essay = {"I draw.", std::string(67, 'x'), "And I mean it."};
  return a;
}

void script_answers(ScriptedConsole& console, const Application& a) {
  console.type("ab\r");
  for (const Answer& answer : a.answers) console.type(answer.keys);
}

// The full-screen run: the role by the arrows, a full row of the essay
// moving on by itself, Ctrl-Z, a key at the send-to screen, Esc.
void full_screen_keys_into(ScriptedConsole& console, const Application& a) {
  for (int i = 1; i < a.role; ++i) console.extended(scan::RIGHT);
  console.key(KEY_ENTER);
  script_answers(console, a);
  for (const std::string& row : a.essay) row.size() == 67 ? console.type(row) : console.type(row).key(KEY_ENTER);
  console.key(KEY_CTRL_Z).key(' ').key(KEY_ESC);
}

// The plain run: the role's number and Enter, every line with Enter, the
// essay ended by `essay_end`, a key at "Press any key", Q.
void plain_keys_into(ScriptedConsole& console, const Application& a, std::string_view essay_end) {
  console.type(std::to_string(a.role) + "\r");
  script_answers(console, a);
  for (const std::string& row : a.essay) console.type(row + "\r");
  console.type(essay_end).key(' ').type("q");
}

using PlainRun = AppSession;

TEST_F(PlainRun, EveryRoleAndBranchLeavesTheFileTheFullScreenRunLeaves) {
  struct Case {
    int role;
    char sysop, programmer, group, courier;
    const char* essay_end;
  };
  const Case cases[] = {
      {1, 'y', 'y', 'y', 'n', "\r"},   {2, 'n', 'n', 'n', 'n', ".\r"}, {3, 'y', 'n', 'n', 'n', "\x1a"},
      {4, 'Y', '\r', 'n', 'n', "\r"},  {5, 'n', 'y', 'n', 'y', ".\r"}, {5, 'n', 'n', 'y', 'n', "\r"},
      {6, 'n', 'n', 'n', 'n', "\x1a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("role " + std::to_string(c.role) + ", essay ended by " + testing::PrintToString(c.essay_end));
    const Application a = application(c.role, c.sysop, c.programmer, c.group, c.courier);
    const std::string name = "ab" + suffix(c.role);
    std::string full_screen, plain;
    {
      ScriptedConsole console;
      full_screen_keys_into(console, a);
      EXPECT_EQ(run(console), 0);
      full_screen = file_bytes(name);
    }
    std::filesystem::remove(name);
    {
      ScriptedConsole console(ScriptedConsole::Shows::plain_lines);
      plain_keys_into(console, a, c.essay_end);
      EXPECT_EQ(run(console), 0);
      EXPECT_EQ(console.keys_left(), 0u);
      EXPECT_EQ(console.delays.size(), 0u) << "the plain run animates nothing";
      plain = file_bytes(name);
      EXPECT_EQ(plain_text_fault(console.plain_text), "") << console.plain_text;
      EXPECT_TRUE(console.plain_text.ends_with("Thank you for applying!\r\n")) << console.plain_text;
    }
    EXPECT_EQ(plain, full_screen);
    EXPECT_EQ(plain, on_disk(HEADER + records(a.answers) + essay_block(a.essay)));
    EXPECT_EQ(BARNUM, c.role);
  }
}

// Keys the answer field refuses are refused the same way, with the same
// bells; the key of a yes/no question is recorded whatever it is.
TEST_F(PlainRun, AnswersTakeTheKeysAndRingTheBellsOfTheFullScreenField) {
  Application a = application(2, 'n', 'n', 'n', 'n');
  a.answers[0] = {"Real Name           : ", "Ann\bx\by" + std::string(45, 'z') + "\t\x01\r", "Any" + std::string(36, 'z')};
  a.answers[1] = {"\nHandle              : ", std::string("caf\x82\r"), std::string("caf\x82")};
  int bells[2] = {};
  std::string files[2];
  for (int plain = 0; plain < 2; ++plain) {
    std::filesystem::remove("ab-comp.app");
    ScriptedConsole console(plain ? ScriptedConsole::Shows::plain_lines : ScriptedConsole::Shows::screen);
    if (plain) {
      plain_keys_into(console, a, "\r");
    } else {
      full_screen_keys_into(console, a);
    }
    EXPECT_EQ(run(console), 0);
    bells[plain] = console.bells;
    files[plain] = file_bytes("ab-comp.app");
    if (plain) {
      // What the applicant sees of the name: the line as it stands, the
      // character outside ASCII as '?'.
      EXPECT_NE(console.plain_text.find("What is your handle? caf?\r\n"), std::string::npos) << console.plain_text;
    }
  }
  EXPECT_EQ(files[1], files[0]);
  EXPECT_EQ(files[1], on_disk(HEADER + records(a.answers) + essay_block(a.essay)));
  EXPECT_EQ(bells[1], bells[0]);
}

// The essay's ways of ending, and Esc, each as its full-screen counterpart.
TEST_F(PlainRun, TheEssayEndsAtAnEmptyLineADotCtrlZOrTheNinthLineAndEscGivesItUp) {
  struct Case {
    const char* name;
    std::string plain_keys;                 // after the answers
    std::vector<std::string> essay;          // as saved; empty with `given_up`
    bool given_up = false;
    int bells = 0;
  };
  const std::string long_line = std::string(70, 'w');
  const Case cases[] = {
      {"an empty line", "one\rtwo\r\r", {"one", "two"}},
      {"a lone dot, a dot within a line kept", "one.\r.\r", {"one."}},
      {"Ctrl-Z keeps the line typed before it", "one\rtw\x1a", {"one", "tw"}},
      {"at once: an empty essay", "\r", {}},
      {"the ninth line", "1\r2\r3\r4\r5\r6\r7\r8\r9\r", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
      {"a line past 67 characters refused, and a tab", long_line + "\r\t\r",
       {std::string(67, 'w')}, false, 4},
      {"Esc, with a line half typed", "one\rtw\x1b", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("ab-lit.app");
    Application a = application(3, 'n', 'n', 'n', 'n');
    ScriptedConsole console(ScriptedConsole::Shows::plain_lines);
    console.type("3\r");
    script_answers(console, a);  // no bell rings before the essay
    console.type(c.plain_keys);
    if (!c.given_up) console.key(' ');
    console.type("q");
    EXPECT_EQ(run(console), 0);
    EXPECT_EQ(console.keys_left(), 0u);
    std::string expected = HEADER + records(a.answers);
    if (!c.given_up) expected += essay_block(c.essay);
    EXPECT_EQ(file_bytes("ab-lit.app"), on_disk(expected));
    EXPECT_EQ(console.bells, c.bells);
    EXPECT_EQ(plain_text_fault(console.plain_text), "");
  }
}

// Cut short while a line of the essay is being typed, the run keeps it, as
// the full-screen editor keeps the row being typed.
TEST_F(PlainRun, InputEndingInTheEssayKeepsTheLinesTypedAndTheOneBeingTyped) {
  const Application a = application(6, 'n', 'n', 'n', 'n');
  std::string files[2];
  for (int plain = 0; plain < 2; ++plain) {
    std::filesystem::remove("ab-site.app");
    ScriptedConsole console(plain ? ScriptedConsole::Shows::plain_lines : ScriptedConsole::Shows::screen);
    if (plain) {
      console.type("6\r");
    } else {
      for (int i = 1; i < 6; ++i) console.extended(scan::RIGHT);
      console.key(KEY_ENTER);
    }
    script_answers(console, a);
    console.type("first\rsecond half");
    EXPECT_EQ(run(console), EXIT_INPUT_ENDED);
    files[plain] = file_bytes("ab-site.app");
  }
  EXPECT_EQ(files[1], files[0]);
  EXPECT_EQ(files[1], on_disk(HEADER + records(a.answers) + essay_block({"first", "second half"})));
}

// The menu takes a role's number with or without Enter after it, and Q, q
// or Esc; every other key rings the bell and changes nothing.
TEST_F(PlainRun, TheMenuTakesANumberQOrEscAndRingsForAnythingElse) {
  struct Case {
    const char* name;
    void (*keys)(ScriptedConsole&);
    int bells;
  };
  const Case cases[] = {
      {"Q", [](ScriptedConsole& c) { c.type("Q"); }, 0},
      {"q after a letter, Enter, 0, 7 and an arrow key",
       [](ScriptedConsole& c) { c.type("x\r07").extended(scan::UP).type("q"); }, 5},
      {"Esc", [](ScriptedConsole& c) { c.key(KEY_ESC); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedConsole console(ScriptedConsole::Shows::plain_lines);
    c.keys(console);
    EXPECT_EQ(run(console), 0);
    EXPECT_EQ(console.bells, c.bells);
    EXPECT_TRUE(console.plain_text.starts_with("Morvex Application Generator\r\n"
                                               "Coded by Quenwick [Morvex], Ansi by Velloran [Morvex] and Graymalk "
                                               "[Morvex]\r\n\r\nApply as:\r\n1. Artist\r\n"))
        << console.plain_text;
    EXPECT_NE(console.plain_text.find("6. Distribution site\r\nQ. Quit\r\n"), std::string::npos);
    EXPECT_TRUE(console.plain_text.ends_with("Thank you for applying!\r\n")) << console.plain_text;
    EXPECT_TRUE(std::filesystem::is_empty(dir_));
  }

  // The number alone, then the abbreviation at once: no Enter is needed.
  ScriptedConsole console(ScriptedConsole::Shows::plain_lines);
  console.type("4cd\r");
  EXPECT_EQ(run(console), EXIT_INPUT_ENDED);
  EXPECT_TRUE(std::filesystem::exists("cd-code.app"));
}

}  // namespace
