// Screens as text art, so that a failing comparison reads like a picture:
// for each row its glyphs (code page 437 shown as Unicode), then each cell's
// foreground and background colour as a hex digit.
//
//     ┌────────┐      <- glyphs
//     f778888888      <- foreground
//     0000000000      <- background
#pragma once

#include <string>

#include "screen/text_memory.h"

// Rows first_row to last_row of `screen`, three lines a row.
std::string screen_art(const TextScreen& screen, int first_row, int last_row);

// The section `[section]` of the text-art fixture `name`, in the same form:
// its lines up to the next section, glyph lines padded to 80 cells (an
// empty glyph line is a blank row).
std::string art_fixture(const std::string& name, const std::string& section);
