// The entry of the program and its home loop.
#pragma once

// Credits, then the main menu until Esc ends the run with the farewell.
[[noreturn]] void MAIN();
