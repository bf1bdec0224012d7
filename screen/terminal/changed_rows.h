// Which rows of the screen differ between two renders: the one question every
// frame asks of the whole text memory.
#pragma once

#include <cstdint>

#include "screen/text_memory.h"

// A bit for each row (bit 0 the top row) in which `now` and `before`, two
// screens of SCREEN_CELLS cells, hold different cells.
std::uint32_t rows_that_differ(const Cell* now, const Cell* before);

// The same answer without vector instructions of the processor's own, which
// rows_that_differ gives where it has none.
std::uint32_t rows_that_differ_by_words(const Cell* now, const Cell* before);
