// The questionnaires: the questions every applicant answers, then the
// questions of the chosen role, which end in the essay.
#pragma once

// Question screen, abbreviation, the application file and its header, and
// the common questions. Throws ApplicationFailed when the file fails.
int FILL_OUT_ALL();

// Each returns what the essay editor returned: 0 saved, 1 abandoned.
int FILL_OUT_ARTIST();
int FILL_OUT_MUSICIAN();
int FILL_OUT_WRITER();
int FILL_OUT_CODER();
int FILL_OUT_COURIER();
int FILL_OUT_DIST();
