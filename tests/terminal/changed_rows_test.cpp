#include "terminal/changed_rows.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using RowsThatDiffer = std::uint32_t (*)(const Cell*, const Cell*);

class ChangedRows : public testing::TestWithParam<RowsThatDiffer> {};

// Every cell changed alone, in character or attribute: only its own row is
// named, whichever load of the row it falls in.
TEST_P(ChangedRows, ACellChangedAloneNamesItsRowOnly) {
  Cell before[SCREEN_CELLS];
  std::fill(std::begin(before), std::end(before), make_cell(' ', 0x07));
  Cell now[SCREEN_CELLS];
  std::copy(std::begin(before), std::end(before), now);
  EXPECT_EQ(GetParam()(now, before), 0u);
  for (int index = 0; index < SCREEN_CELLS; ++index) {
    for (Cell changed : {make_cell('x', 0x07), make_cell(' ', 0x17)}) {
      now[index] = changed;
      ASSERT_EQ(GetParam()(now, before), 1u << (index / SCREEN_COLUMNS)) << "cell " << index;
      now[index] = before[index];
    }
  }
}

TEST_P(ChangedRows, EveryRowChangedNamesThemAll) {
  Cell before[SCREEN_CELLS] = {};
  Cell now[SCREEN_CELLS] = {};
  for (int row = 0; row < SCREEN_ROWS; ++row) now[row * SCREEN_COLUMNS + (row * 7) % SCREEN_COLUMNS] = 1;
  EXPECT_EQ(GetParam()(now, before), (1u << SCREEN_ROWS) - 1);
}

// Each column changed alone, and every column at once: its bit, whichever
// run of sixteen and whichever half of the bits it falls in.
TEST(CellsThatDiffer, NameEachChangedColumn) {
  Cell before[SCREEN_COLUMNS];
  std::fill(std::begin(before), std::end(before), make_cell(' ', 0x07));
  Cell now[SCREEN_COLUMNS];
  std::copy(std::begin(before), std::end(before), now);
  RowChanges none = cells_that_differ(now, before);
  EXPECT_EQ(none.low, 0u);
  EXPECT_EQ(none.high, 0u);
  for (int x = 0; x < SCREEN_COLUMNS; ++x) {
    now[x] = make_cell(' ', 0x70);
    RowChanges one = cells_that_differ(now, before);
    EXPECT_EQ(one.low, x < 64 ? std::uint64_t{1} << x : 0u) << "column " << x;
    EXPECT_EQ(one.high, x < 64 ? 0u : 1u << (x - 64)) << "column " << x;
    EXPECT_EQ(one.count(), 1);
    now[x] = before[x];
  }
  for (Cell& cell : now) cell = make_cell('#', 0x07);
  RowChanges all = cells_that_differ(now, before);
  EXPECT_EQ(all.low, RowChanges::every().low);
  EXPECT_EQ(all.high, RowChanges::every().high);
  EXPECT_EQ(all.count(), SCREEN_COLUMNS);
}

INSTANTIATE_TEST_SUITE_P(BothForms, ChangedRows, testing::Values(&rows_that_differ, &rows_that_differ_by_words));

}  // namespace
