// The essay: free text in a box of nine rows of 67 columns. The text lives
// only in the screen's cells; every edit moves cells within one row.
#pragma once

// Runs the editor until Ctrl-Z (the essay is saved, the closing screens
// follow; returns 0) or Esc (the application is given up: closed without an
// essay at home, removed under the door wrapper; returns 1).
// When the run ends meanwhile (ProgramEnd), the essay typed so far is saved
// before the end goes on.
int ESSAY();

// The prompt, the box's corners and side lines, and the instruction line.
void ESSAY_DRAW();
