// The questionnaires: the questions every applicant answers, then the
// questions of the chosen role, which end in the essay.
#pragma once

#include "form/roles.h"

// Question screen, abbreviation, the application file and its header, and
// the common questions. Throws ApplicationFailed when the file fails.
void FILL_OUT_ALL();

// The role's own questions, then the essay editor.
void FILL_OUT_ROLE(const Role& role);

// The design's names for each role's questionnaire, as thin calls.
inline void FILL_OUT_ARTIST() { FILL_OUT_ROLE(ROLES[0]); }
inline void FILL_OUT_MUSICIAN() { FILL_OUT_ROLE(ROLES[1]); }
inline void FILL_OUT_WRITER() { FILL_OUT_ROLE(ROLES[2]); }
inline void FILL_OUT_CODER() { FILL_OUT_ROLE(ROLES[3]); }
inline void FILL_OUT_COURIER() { FILL_OUT_ROLE(ROLES[4]); }
inline void FILL_OUT_DIST() { FILL_OUT_ROLE(ROLES[5]); }
