#include "form/questions.h"

#include "form/application_file.h"
#include "form/plain_form.h"
#include "form/question_screen.h"
#include "screen/console.h"

namespace {

constexpr int YES = 'y';

// The key's byte is recorded whatever it is: Enter as 13, an extended key
// as 0 (a no). The whole key is this answer's: none of it answers the next
// question.
bool take_yes_no_answer() {
  const bool plain = plain_console();
  int key = plain ? read_plain_yes_no_key() : read_key_press();
  FPTR.put(static_cast<std::uint8_t>(key));
  FPTR.sync();
  if (!plain) CLEAR_LINE();
  return key == YES;
}

void take_plain_typed_answer() {
  char answer[ANSWER_CAPACITY];
  read_plain_answer(answer, sizeof answer);
  record_typed_answer(answer);
}

}  // namespace

void ask_question(const Question& question) {
  const bool plain = plain_console();
  if (!plain) {
    show_question(question.bar);
  } else if (question.kind == AnswerKind::typed) {
    say_question(question.text);
  } else {
    say_yes_no_question(question.text);
  }
  FPTR.write(question.leading);
  FPTR.write(question.label);
  FPTR.flush();  // the file on disk is never behind the screen while we wait
  if (question.kind == AnswerKind::typed) {
    if (plain) {
      take_plain_typed_answer();
    } else {
      GET_ANSWER();
    }
    return;
  }
  if (take_yes_no_answer()) ask_questions(question.follow_ups);
}

void ask_questions(std::span<const Question> questions) {
  for (const Question& question : questions) ask_question(question);
}
