// What names the application file besides the applicant's abbreviation: the
// role chosen on the main menu and its file-name suffix. The main loop sets
// them; the questionnaires name the file from FILE_EXT, and the closing
// screens ask the roles that make art for a portfolio by BARNUM.
#pragma once

#include <array>

// The selected role, 1 (artist) to 6 (distribution site); 1 at start-up.
extern int BARNUM;
// The file-name suffix of the role chosen last, zero-terminated.
extern std::array<char, 10> FILE_EXT;
