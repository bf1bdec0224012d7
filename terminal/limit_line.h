// The line that tells the caller of a limit of time: the warning while one
// stands, and why the line is closed once one is reached. It is drawn over
// the screen on its way to the terminal, never into the text memory, so
// that once it is taken back the terminal shows the program's screen as it
// was, and nothing the program reads back from its cells (an essay) ever
// holds it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "session/run_limits.h"
#include "terminal/visible_cell.h"
#include "screen/text_memory.h"

// The words, plain ASCII, one row at most.
std::string limit_warning_text(const LimitWarning& warning);
std::string limit_end_text(Limit limit, std::int64_t idle_ms);

// The row the line takes, so that it hides nothing: the lowest row in which
// nothing but black can be seen and the cursor (`cursor_row`, RowMap::NONE
// when hidden) does not stand, which is the bottom row on most screens. A
// terminal of 24 rows leaves such a row out (row_map.h), so there it takes
// one only when another is left for the terminal to leave out; when none
// is, it covers the lowest row the terminal shows, for as long as it stands.
int limit_line_row(const TextScreen& screen, int cursor_row, int terminal_rows, const CellLooks& looks);

// `screen` with `text` centred on a bar the width of the screen, on the row
// limit_line_row gives.
TextScreen with_limit_line(const TextScreen& screen, std::string_view text, int cursor_row, int terminal_rows,
                           const CellLooks& looks);
