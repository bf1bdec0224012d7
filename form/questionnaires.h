// The questionnaires: the questions every applicant answers, then the
// questions of the chosen role, which end in the essay.
#pragma once

#include "form/roles.h"

// Question screen, abbreviation, the application file and its header, and
// the common questions. Throws ApplicationFailed when the file fails.
void FILL_OUT_ALL();

// The role's own questions, then the essay editor.
void FILL_OUT_ROLE(const Role& role);
