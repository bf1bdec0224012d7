// One question of a questionnaire, and the step that asks it.
#pragma once

#include <span>
#include <string_view>

#include "form/question_bar.h"

enum class AnswerKind {
  typed,   // a line typed into the dotted field
  yes_no,  // one key without echo; only a lowercase y is yes
};

struct Question {
  std::string_view text;  // as the bar shows it, and the plain run says it
  QuestionBar bar;
  std::string_view leading;  // written before the label: "" , "\n" or "\n\t"
  std::string_view label;
  AnswerKind kind;
  std::span<const Question> follow_ups{};  // asked after a yes
};

// Typed questions open with a line feed; the follow-ups of a yes, with a line
// feed and a tab.
constexpr Question typed(std::string_view text, std::string_view label) {
  return {text, make_question_bar(text), "\n", label, AnswerKind::typed};
}
constexpr Question follow_up(std::string_view text, std::string_view label) {
  return {text, make_question_bar(text), "\n\t", label, AnswerKind::typed};
}
constexpr Question yes_no(std::string_view text, std::string_view label, std::span<const Question> follow_ups) {
  return {text, make_question_bar(text), "\n", label, AnswerKind::yes_no, follow_ups};
}

// Shows the bar (in the plain run, says the question), writes the label,
// takes and records the answer, and after a yes asks the follow-ups.
void ask_question(const Question& question);
void ask_questions(std::span<const Question> questions);
