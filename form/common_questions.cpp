#include <array>
#include <string_view>

#include "form/application_file.h"
#include "form/application_name.h"
#include "form/plain_form.h"
#include "form/question_screen.h"
#include "form/question_tables.h"
#include "form/questionnaires.h"
#include "form/questions.h"
#include "screen/console.h"

namespace {

constexpr std::string_view q_all_1_text = "Please give a two-letter abbreviation to be known by:";
constexpr QuestionBar q_all_1 = make_question_bar(q_all_1_text);

constexpr Question q_all_14_follow_ups[] = {
    follow_up("Your board's name:", "Board's Name            : "),
    follow_up("Your board's primary phone number:", "Board's Primary Phone # : "),
    follow_up("Your board's highest speed:", "Board's Highest Speed   : "),
    follow_up("NUP / Other pertinent information:", "NUP/Other Info          : "),
};
// Follow-up labels fill 24 characters before the colon, against 20 for the common ones, so longer
// wording is cut, as in "Wit" here.
constexpr Question q_all_15_follow_ups[] = {
    follow_up("What language are you most fluent with?", "Language Most Fluent Wit: "),
    follow_up("What other languages (if any) do you program in?", "Other Languages         : "),
};
constexpr Question q_all_16_follow_ups[] = {
    follow_up("What is the name of the group and your position?", "Name Of Group And Positi: "),
};

// This bar has always kept the "y" of "you" dark grey.
constexpr std::string_view q_all_15_text = "Do you have any programming experience?";
constexpr Question q_all_15 = {q_all_15_text, make_question_bar(q_all_15_text, true), "\n",
                               "Programming Experien: ", AnswerKind::yes_no, q_all_15_follow_ups};

// Questions 2 to 16. The first record follows the header directly, so it
// has no line feed of its own.
constexpr Question common_questions[] = {
    {"What is your real name?", make_question_bar("What is your real name?"), "", "Real Name           : ", AnswerKind::typed},
    typed("What is your handle?", "Handle              : "),
    typed("What is your date of birth?", "DoB                 : "),
    typed("What is your data phone number?", "Data Phone #        : "),
    typed("What is your voice phone number?", "Voice Phone #       : "),
    typed("First line of address [1/3]:", "Address [1/3]       : "),
    typed("Second line of address [2/3]:", "Address [2/3]       : "),
    typed("Third line of address [3/3]:", "Address [3/3]       : "),
    typed("Internet address (If you have one):", "Internet Address    : "),
    typed("What type of computer do you have (386-25, 486-33)?", "Type Of Computer    : "),
    typed("What type and speed modem do you have?", "Modem               : "),
    typed("What type of video card do you have (and resolution)?", "Video Card          : "),
    yes_no("Are you a SysOp?", "SysOp               : ", q_all_14_follow_ups),
    q_all_15,
    yes_no("Are you currently part of another art group?", "Part Of Another Grou: ", q_all_16_follow_ups),
};

}  // namespace

// read_application keeps pointers into this table and common_answer compares them by index. Index
// 0 is the real name; an entry put in the middle shifts the index of those after it.
constinit const std::span<const Question> COMMON_QUESTIONS{common_questions};

void FILL_OUT_ALL() {
  char answer[ANSWER_CAPACITY];
  if (plain_console()) {
    say_question(q_all_1_text);
    read_plain_answer(answer, sizeof answer);
  } else {
    QUESTION_SCREEN();
    show_question(q_all_1);
    read_line(answer, sizeof answer);
    CLEAR_LINE();
  }

  FPTR.start(application_file_name(answer, FILE_EXT.data()));
  ask_questions(COMMON_QUESTIONS);
}
