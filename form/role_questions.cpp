#include "essay/essay_editor.h"
#include "form/questionnaires.h"
#include "form/questions.h"

void FILL_OUT_ROLE(const Role& role) {
  ask_questions(role.questions);
  ESSAY();
}
