// What differs between two renders: which rows of the screen (the one
// question every frame asks of the whole text memory), and which cells of a
// row that did.
#pragma once

#include <bit>
#include <cstdint>

#include "screen/text_memory.h"

// A bit for each row (bit 0 the top row) in which `now` and `before`, two
// screens of SCREEN_CELLS cells, hold different cells.
std::uint32_t rows_that_differ(const Cell* now, const Cell* before);

// The same answer without vector instructions of the processor's own, which
// rows_that_differ gives where it has none.
std::uint32_t rows_that_differ_by_words(const Cell* now, const Cell* before);

// The cells of one row that differ, a bit for each column.
struct RowChanges {
  std::uint64_t low = 0;   // columns 0-63, bit x for column x
  std::uint32_t high = 0;  // columns 64-79, bit x - 64

  static constexpr RowChanges every() { return {~std::uint64_t{0}, (1u << (SCREEN_COLUMNS - 64)) - 1}; }
  int count() const { return std::popcount(low) + std::popcount(high); }
};
static_assert(SCREEN_COLUMNS > 64 && SCREEN_COLUMNS <= 96, "a row's bits are one word and a half");

// The cells of a row of SCREEN_COLUMNS cells that differ between `now` and
// `before`.
RowChanges cells_that_differ(const Cell* now, const Cell* before);
