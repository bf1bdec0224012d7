// The essay read back from the screen into the application file.
#pragma once

#include <string>

// The capture window: rows 12-22, columns 0-75. Each row becomes one line
// of the essay block, whatever the screen holds there: the text of the
// editable area as the code page has it, elsewhere (the box, its margins)
// printable ASCII only.
constexpr int CAPTURE_FIRST_ROW = 12, CAPTURE_LAST_ROW = 22, CAPTURE_LAST_COLUMN = 75;
constexpr int CAPTURED_LINES = CAPTURE_LAST_ROW - CAPTURE_FIRST_ROW + 1;
constexpr int CAPTURED_LINE_LENGTH = CAPTURE_LAST_COLUMN + 1;

// The block's two heading lines, after the empty line that ends the last
// record: the word Essay between two squares, underlined. As written, with
// line feeds.
std::string essay_heading();

// Appends the essay block (the heading and the window's rows, one line
// each) and closes the file. Throws ApplicationFailed when the disk refuses.
void SAVE_ESSAY();

// The run is ending (a hang-up, a terminating signal, Ctrl-C) with the
// essay half written: what was typed is saved as Ctrl-Z would save it, with
// no closing screens, since nobody may be left to see them; an empty box
// adds nothing. The run ends whatever the disk says, so a failure here is
// not reported: the answers before it are on disk already. The cursor
// stays where it was.
void save_essay_cut_short();
