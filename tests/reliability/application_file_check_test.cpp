// The reading of the application file that the fuzzers, the soak and the
// fault tests rely on: it must take every file the program may leave and
// refuse every file it must not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/oracles/application_file_check.h"
#include "tests/support/golden_application.h"

namespace {

using golden::HEADER;

// A courier's records: the common questions, then the courier's own, with
// the four yes/no keys given (a "y" brings its follow-ups).
std::string courier_records(const std::string& keys) {
  // The string needs at least four bytes, one for each yes/no question in the order asked: three
  // among the common ones, the last in the courier's own part (role 5).
  std::vector<golden::Answer> answers = golden::common(keys[0], keys[1], keys[2]);
  std::vector<golden::Answer> own = golden::role_answers(5, keys[3]);
  // The reader checks labels in sequence, so the common answers have to stay ahead of the role's
  // own.
  answers.insert(answers.end(), own.begin(), own.end());
  return golden::records(answers);
}

// Eleven lines of 76 fill characters follow the heading. Once on_disk has put a CR before each LF,
// a line takes 78 bytes, which is the amount the ten-line case cuts off.
std::string essay_block(char fill = ' ') {
  std::string block = essay_heading_text();
  for (int i = 0; i < 11; ++i) block += std::string(76, fill) + "\n";
  return block;
}

TEST(ApplicationFileCheck, TakesEveryEndingTheProgramMayLeave) {
  struct Case {
    const char* what;
    std::string bytes;
    // True with no essay is a legal ending too: the applicant answered everything and then left
    // the essay.
    bool all_answered;
    bool essay;
  };
  const std::string yyyy = courier_records("yyyy"), nnnn = courier_records("nnnn");
  // The unfinished files are cut by length. "Board's Primary Phone # : " is 26 bytes, so that cut
  // keeps the whole label and none of its answer; dropping the last byte of nnnn leaves a yes/no
  // label without its key.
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
  // Twelve typed answers, then four yes/no questions with 4, 2, 1 and 1 follow-ups: 12 + 5 + 3 + 2
  // + 2 = 24. Record 12 is thus the first yes/no question and record 14 its second follow-up. The
  // assertion stops the test before the indexing below could run past a shorter list.
  ASSERT_EQ(read.records.size(), 12u + (1 + 4) + (1 + 2) + (1 + 1) + (1 + 1));
  EXPECT_EQ(read.records[14].label, "Board's Primary Phone # : ");
  EXPECT_EQ(read.records[14].answer, golden::FOLLOW_UP_TEXTS[0][1]);
  EXPECT_TRUE(read.records[12].yes_no);
}

TEST(ApplicationFileCheck, RefusesEveryFileThatBreaksTheFormat) {
  const std::string yyyy = courier_records("yyyy"), nnnn = courier_records("nnnn");
  // The label with its colon and space takes 22 bytes and the key one more, so this offset is just
  // past the "n". Follow-ups are inserted here, and the key itself is at after_sysop - 1.
  const std::size_t after_sysop = nnnn.find("SysOp               : n") + 23;
  auto swapped = [&] {
    std::string s = nnnn;
    // Both strings are 8 bytes, so the label column keeps its width and only the order of the
    // labels is wrong.
    s.replace(s.find("Handle      "), 8, "DoB     ");
    return s;
  };
  struct Case {
    const char* what;
    std::string name;
    std::string bytes;
  };
  // Offset 22 after the header is the first byte of the real name's answer. The 75-character case
  // adds a space at the end to make up for the erased byte, so the file's total size stays right.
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
    // Any error satisfies this, so a new case should break just one rule; otherwise another check
    // could hide the loss of the one it is meant for.
    EXPECT_NE(read_application_file(c.name, c.bytes).error, "");
  }
}

TEST(ApplicationFileCheck, NamesFollowTheAbbreviationRule) {
  // The first two characters decide: both must be ASCII letters and are lowered, else the name
  // falls back to "xx". So "abc" gives "ab", while " ab" starts with a space and gives "xx". The
  // literal "\x80" "b" is split because b would otherwise be read as another hex digit.
  const std::pair<const char*, const char*> cases[] = {
      {"AB", "ab-art.app"}, {"aB", "ab-art.app"}, {"abc", "ab-art.app"}, {"a1", "xx-art.app"},
      {"1a", "xx-art.app"}, {"a", "xx-art.app"},  {"", "xx-art.app"},    {" ab", "xx-art.app"},
      {"\x80" "b", "xx-art.app"},
  };
  for (auto [line, name] : cases) EXPECT_EQ(expected_file_name(line, 1), name) << line;
  EXPECT_EQ(role_of_file_name("zz-site.app"), 6);
}

}  // namespace
