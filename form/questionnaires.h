// The questionnaires: the questions every applicant answers, then the
// questions of the chosen role, which end in the essay.
#pragma once

// Question screen, abbreviation, the application file and its header, and
// the common questions. Throws ApplicationFailed when the file fails.
void FILL_OUT_ALL();

// Each asks its role's questions and ends in the essay editor.
void FILL_OUT_ARTIST();
void FILL_OUT_MUSICIAN();
void FILL_OUT_WRITER();
void FILL_OUT_CODER();
void FILL_OUT_COURIER();
void FILL_OUT_DIST();
