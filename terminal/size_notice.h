// The notice that stands in for the screen on a terminal too small to show
// it: centred, asking for 80x24 (80x25 where 24 rows are not enough for the
// screen of the moment) and giving the size the terminal has now.
#pragma once

#include <string>

// Bytes that clear a terminal of `columns` x `rows`, show the notice in the
// fullest of its forms that fits (down to 1x1) and hide the cursor. On a
// terminal that must not be written in its bottom-right cell, none is. A
// size of 0x0 (unknown) gives nothing.
std::string size_notice(int columns, int rows, bool avoid_last_cell);
