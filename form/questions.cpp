#include "form/questions.h"

#include "form/application_file.h"
#include "form/question_screen.h"
#include "screen/console.h"

namespace {

constexpr int YES = 'y';

// The key's byte is recorded whatever it is: Enter as 13, an extended key
// as 0 (a no). The whole key is this answer's: none of it answers the next
// question.
bool take_yes_no_answer() {
  int key = read_key_press();
  FPTR.put(static_cast<std::uint8_t>(key));
  FPTR.sync();
  CLEAR_LINE();
  return key == YES;
}

}  // namespace

void ask_question(const Question& question) {
  show_question(question.bar);
  FPTR.write(question.leading);
  FPTR.write(question.label);
  FPTR.flush();  // the file on disk is never behind the screen while we wait
  if (question.kind == AnswerKind::typed) {
    GET_ANSWER();
    return;
  }
  if (take_yes_no_answer()) ask_questions(question.follow_ups);
}

void ask_questions(std::span<const Question> questions) {
  for (const Question& question : questions) ask_question(question);
}
