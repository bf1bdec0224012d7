// The form's questions as data: the common ones and each role's, in the
// order they are asked. The questionnaires ask them; the reader of arrived
// applications walks the same tables to find the records in a file, so a
// label is only ever spelt here.
#pragma once

#include <span>

#include "form/questions.h"

// Questions 2 to 16 of every application (the abbreviation, question 1, is
// not recorded). The first record follows the header directly.
extern const std::span<const Question> COMMON_QUESTIONS;

// ROLE_QUESTIONS[n - 1]: the questions of role number n (1 artist ...
// 6 distribution site), asked after the common ones.
constexpr int ROLE_QUESTIONNAIRES = 6;
extern const std::span<const Question> ROLE_QUESTIONS[ROLE_QUESTIONNAIRES];
