// The entry of the program and its home loop.
#pragma once

// Credits, then the main menu until Esc ends the run with the farewell.
[[noreturn]] void MAIN();

struct Role;
// Role `role`'s application: its suffix into FILE_EXT, the common questions,
// its own and the essay. A file that fails is told and ends it; back to
// the menu either way.
void start_role(const Role& role);
