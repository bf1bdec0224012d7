// The plain run: the program for a caller whose terminal takes no ANSI, and
// for an applicant who uses a screen reader. Lines of plain ASCII in place
// of the screens, the same questions, the same application file.
#pragma once

// The group's name and the credits, the roles as a numbered list until Q
// or Esc, the farewell line; the run ends with status 0.
[[noreturn]] void PLAIN_MAIN();
