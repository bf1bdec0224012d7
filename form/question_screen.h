// The question screen: a banner across the top, the question on row 13 and a
// small answer box whose middle row is a field of 40 dots.
#pragma once

#include "form/question_bar.h"

constexpr int QUESTION_BAR_CELL = cell_index(13, 0);
constexpr int ANSWER_FIELD_COLUMN = 20, ANSWER_FIELD_ROW = 15;
constexpr int ANSWER_CAPACITY = 40;  // 39 characters and the terminating zero

// Mode set, the banner and the empty answer box.
void QUESTION_SCREEN();
// Row 15 redrawn whole: blank margins and the 40 dots.
void CLEAR_LINE();
// One typed line into the field, written to the application file, and the
// field redrawn.
void GET_ANSWER();
// A typed answer into the application file behind its label, the record
// synced: GET_ANSWER's, and the plain run's.
void record_typed_answer(const char* answer);

// Shows a question: its bar over row 13, the cursor on the first dot.
void show_question(const QuestionBar& bar);
