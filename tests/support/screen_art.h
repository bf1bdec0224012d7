// Screens as text art, so that a failing comparison reads like a picture:
// for each row its glyphs (code page 437 shown as Unicode), then each cell's
// foreground and background colour as a hex digit.
//
//     ┌────────┐      <- glyphs
//     f778888888      <- foreground
//     0000000000      <- background
#pragma once

#include <string>

#include "terminal/terminal_profile.h"
#include "screen/text_memory.h"

class VtermScreen;

// Rows first_row to last_row of `screen`, three lines a row.
std::string screen_art(const TextScreen& screen, int first_row, int last_row);

// The same as a terminal can show it, so that the program in process and a
// terminal that it drew on compare with one picture: the foreground of a
// blank and the background of a full block cannot be seen, and read '.'.
std::string visible_screen_art(const TextScreen& screen, int first_row, int last_row);
// What `terminal` shows in that form, its colours read back as PC colours
// under `profile` ('?' for one that is none of them).
std::string terminal_screen_art(const VtermScreen& terminal, const TerminalProfile& profile, int first_row,
                                int last_row);

// The section `[section]` of the text-art fixture `name`, in the same form:
// its lines up to the next section, glyph lines padded to 80 cells (an
// empty glyph line is a blank row).
std::string art_fixture(const std::string& name, const std::string& section);
