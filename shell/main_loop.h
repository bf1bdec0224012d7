// The entry of the program and its home loop.
#pragma once

#include <array>

// The selected role, 1 (artist) to 6 (distribution site).
extern int BARNUM;
// The file-name suffix of the role chosen last, zero-terminated.
extern std::array<char, 10> FILE_EXT;

// Credits, then the main menu until Esc ends the run with the farewell.
[[noreturn]] void MAIN();
