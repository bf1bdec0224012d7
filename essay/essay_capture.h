// The essay read back from the screen into the application file.
#pragma once

// Appends the essay block (a heading and rows 12-22, columns 0-75, one line
// each) and closes the file. Throws ApplicationFailed when the disk refuses.
void SAVE_ESSAY();
