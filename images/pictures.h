// The group's pictures, drawn in an ANSI editor as XBin files in this folder
// and embedded when the program is built.
#pragma once

#include "screen/text_memory.h"

namespace images {

// Menu rows 0-19: the logo (the title and the buttons are drawn in code).
constexpr int LOGO_ROWS = 20;
extern const Cell logo[LOGO_ROWS * SCREEN_COLUMNS];

// The farewell picture, rows 0-19 (row 20, the thank-you line, is code's).
constexpr int FAREWELL_ROWS = 20;
extern const Cell farewell[FAREWELL_ROWS * SCREEN_COLUMNS];

// The banner at the top of the question screen, rows 0-8.
constexpr int QUESTION_BANNER_ROWS = 9;
extern const Cell question_banner[QUESTION_BANNER_ROWS * SCREEN_COLUMNS];

// The send-to picture's artwork, screen rows 12-21 (the contact block is
// drawn in code from the settings).
constexpr int SEND_TO_ROWS = 10;
extern const Cell send_to_art[SEND_TO_ROWS * SCREEN_COLUMNS];

// In the send-to picture's place under the door wrapper: the application
// received. The same rows, the contact block again drawn in code.
extern const Cell received_art[SEND_TO_ROWS * SCREEN_COLUMNS];

}  // namespace images
