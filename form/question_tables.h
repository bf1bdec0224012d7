// The form's common questions as data, in the order they are asked (each
// role's own are in its row of the role table, form/roles.h). The
// questionnaires ask them; the reader of arrived applications walks the same
// tables to find the records in a file, so a label is only ever spelt here.
#pragma once

#include <span>

#include "form/questions.h"

// Questions 2 to 16 of every application (the abbreviation, question 1, is
// not recorded). The first record follows the header directly.
extern const std::span<const Question> COMMON_QUESTIONS;
