// The reading of the application file that the fuzzers, the soak and the
// fault tests rely on: it must take every file the program may leave and
// refuse every file it must not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/oracles/application_file_check.h"

namespace {

std::string on_disk(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

const std::string HEADER = [] {
  const std::string rule = std::string(26, ' ') + std::string(28, '\xC4') + "\n";
  return rule + std::string(25, ' ') + "\xFA\xFE  Morvex Application 2.0  \xFE\xFA\n" + rule + "\n\n";
}();

// A courier's records: twelve typed answers, the three yes/no questions of
// everyone with the given keys (a "y" brings its follow-ups), and the
// courier's own.
std::string courier_records(const std::string& keys) {
  const char* const typed[] = {"Real Name           : ", "\nHandle              : ", "\nDoB                 : ",
                               "\nData Phone #        : ", "\nVoice Phone #       : ", "\nAddress [1/3]       : ",
                               "\nAddress [2/3]       : ", "\nAddress [3/3]       : ", "\nInternet Address    : ",
                               "\nType Of Computer    : ", "\nModem               : ", "\nVideo Card          : "};
  std::string out;
  for (const char* label : typed) out += std::string(label) + "text";
  out += "\nSysOp               : " + keys.substr(0, 1);
  if (keys[0] == 'y')
    out += "\n\tBoard's Name            : a\n\tBoard's Primary Phone # : b\n\tBoard's Highest Speed   : c"
           "\n\tNUP/Other Info          : d";
  out += "\nProgramming Experien: " + keys.substr(1, 1);
  if (keys[1] == 'y') out += "\n\tLanguage Most Fluent Wit: C\n\tOther Languages         : asm";
  out += "\nPart Of Another Grou: " + keys.substr(2, 1);
  if (keys[2] == 'y') out += "\n\tName Of Group And Positi: none";
  out += "\nPays For LD Calls   : " + keys.substr(3, 1);
  if (keys[3] == 'y') out += "\n\tWilling To Spend / Month: $5";
  return out;
}

std::string essay_block(char fill = ' ') {
  std::string block = "\n\n" + std::string(34, ' ') + "\xFE Essay \xFE\n" + std::string(33, ' ') + std::string(12, '\xC4') + "\n";
  for (int i = 0; i < 11; ++i) block += std::string(76, fill) + "\n";
  return block;
}

TEST(ApplicationFileCheck, TakesEveryEndingTheProgramMayLeave) {
  struct Case {
    const char* what;
    std::string bytes;
    bool all_answered;
    bool essay;
  };
  const std::string yyyy = courier_records("yyyy"), nnnn = courier_records("nnnn");
  const std::vector<Case> cases = {
      {"saved, every follow-up", on_disk(HEADER + yyyy + essay_block('x')), true, true},
      {"saved, no follow-ups", on_disk(HEADER + nnnn + essay_block()), true, true},
      {"abandoned at the essay", on_disk(HEADER + nnnn), true, false},
      {"input ended at the first question", on_disk(HEADER + "Real Name           : "), false, false},
      {"input ended at a follow-up", on_disk(HEADER + yyyy.substr(0, yyyy.find("Board's Primary") + 26)), false, false},
      {"input ended at a yes/no question", on_disk(HEADER + nnnn.substr(0, nnnn.size() - 1)), false, false},
      // Enter at a yes/no question is a lone CR, a Ctrl-J key a CR LF.
      {"CR as a yes/no key", on_disk(HEADER + courier_records("\rnnn")), true, false},
      {"LF as a yes/no key", on_disk(HEADER + courier_records("n\nnn")), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ApplicationRead read = read_application_file("ab-cour.app", c.bytes);
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.all_questions_answered, c.all_answered);
    EXPECT_EQ(read.essay.has_value(), c.essay);
  }
  ApplicationRead read = read_application_file("ab-cour.app", on_disk(HEADER + yyyy + essay_block('x')));
  ASSERT_EQ(read.records.size(), 12u + (1 + 4) + (1 + 2) + (1 + 1) + (1 + 1));
  EXPECT_EQ(read.records[14].label, "Board's Primary Phone # : ");
  EXPECT_EQ(read.records[14].answer, "b");
  EXPECT_TRUE(read.records[12].yes_no);
}

TEST(ApplicationFileCheck, RefusesEveryFileThatBreaksTheFormat) {
  const std::string yyyy = courier_records("yyyy"), nnnn = courier_records("nnnn");
  const std::size_t after_sysop = nnnn.find("SysOp               : n") + 23;
  auto swapped = [&] {
    std::string s = nnnn;
    s.replace(s.find("Handle      "), 8, "DoB     ");
    return s;
  };
  struct Case {
    const char* what;
    std::string name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"no CR before LF", "ab-cour.app", HEADER + nnnn},
      {"header cut", "ab-cour.app", on_disk(HEADER).substr(0, 100)},
      {"header only", "ab-cour.app", on_disk(HEADER)},
      {"labels out of order", "ab-cour.app", on_disk(HEADER + swapped())},
      {"the role's labels under another role's name", "ab-art.app", on_disk(HEADER + nnnn)},
      {"follow-ups after a no", "ab-cour.app",
       on_disk(HEADER + std::string(nnnn).insert(after_sysop, "\n\tBoard's Name            : x"))},
      {"no follow-ups after a yes", "ab-cour.app", on_disk(HEADER + std::string(nnnn).replace(after_sysop - 1, 1, "y"))},
      {"an Esc in a typed answer", "ab-cour.app", on_disk(HEADER + nnnn).replace(on_disk(HEADER).size() + 22, 1, "\x1b")},
      {"a DEL in a typed answer", "ab-cour.app", on_disk(HEADER + nnnn).replace(on_disk(HEADER).size() + 22, 1, "\x7f")},
      {"a typed answer of 40", "ab-cour.app", on_disk(HEADER + "Real Name           : " + std::string(40, 'a'))},
      {"an essay of ten lines", "ab-cour.app", on_disk(HEADER + nnnn + essay_block()).substr(0, on_disk(HEADER + nnnn + essay_block()).size() - 78)},
      {"an essay line of 75", "ab-cour.app", on_disk(HEADER + nnnn + essay_block()).erase(on_disk(HEADER + nnnn).size() + 70, 1) + " "},
      {"a control byte in the essay", "ab-cour.app", on_disk(HEADER + nnnn + essay_block()).replace(on_disk(HEADER + nnnn).size() + 70, 1, "\x07")},
      {"an essay before the last question", "ab-cour.app", on_disk(HEADER + nnnn.substr(0, nnnn.size() - 24) + essay_block())},
      {"bytes after the essay", "ab-cour.app", on_disk(HEADER + nnnn + essay_block() + "x")},
      {"a name of three letters", "abc-cour.app", on_disk(HEADER + nnnn)},
      {"a capital in the name", "Ab-cour.app", on_disk(HEADER + nnnn)},
      {"an unknown suffix", "ab-cour.txt", on_disk(HEADER + nnnn)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(read_application_file(c.name, c.bytes).error, "");
  }
}

TEST(ApplicationFileCheck, NamesFollowTheAbbreviationRule) {
  const std::pair<const char*, const char*> cases[] = {
      {"AB", "ab-art.app"}, {"aB", "ab-art.app"}, {"abc", "ab-art.app"}, {"a1", "xx-art.app"},
      {"1a", "xx-art.app"}, {"a", "xx-art.app"},  {"", "xx-art.app"},    {" ab", "xx-art.app"},
      {"\x80" "b", "xx-art.app"},
  };
  for (auto [line, name] : cases) EXPECT_EQ(expected_file_name(line, 1), name) << line;
  EXPECT_EQ(role_of_file_name("zz-site.app"), 6);
}

}  // namespace
