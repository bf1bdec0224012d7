/*
 * Runs FANCY_LINE on a scripted console and records the colours of the swept row at each
 * presentation, so single frames of the sweep can be compared as strings. SETMODE comes first
 * because it gives the whole screen colour 7, against which the untouched rows are checked. The
 * sweep takes 90 frames in its first phase and 80 in its second, and leaves colour 8 behind.
 */
#include "screen/colour_sweep.h"

#include <gtest/gtest.h>

#include <vector>

#include "screen/scripted_console.h"
#include "screen/text_memory.h"
#include "tests/support/screen_rows.h"

namespace {

TEST(ColourSweep, PlaysAllFramesAndRestsInDarkGrey) {
  ScriptedConsole console;
  std::vector<std::string> frames;
  console.on_present = [&](const TextScreen&, WaitKind) { frames.push_back(screen_row_colours(12)); };
  SETMODE(3);
  SweepLine line = make_sweep_line("Coded by somebody", 26);
  for (int k = 0; k < 80; ++k) line[2 * k + 1] = 0x7F;  // never shown
  FANCY_LINE(line.data(), cell_index(12, 0));

  EXPECT_EQ(console.count(DelayKind::sweep_frame), 170);
  EXPECT_EQ(console.delays.size(), 170u);
  ASSERT_EQ(frames.size(), 170u);
  // After frame f of the first phase, cell 79 - j holds entry f - 1 - j.
  EXPECT_EQ(frames[0], std::string(79, '8') + "4");
  // The colours enter at the right in bands of 15: entries 0-14 are 4, 15-29 are c, 30-44 are 8,
  // then again. Here entry 15 has just reached cell 79.
  EXPECT_EQ(frames[15], std::string(64, '8') + std::string(15, '4') + "c");
  // The end of the first phase: cell k holds entry k + 10.
  EXPECT_EQ(frames[89], std::string(5, '4') + std::string(15, 'c') + std::string(15, '8') + std::string(15, '4') +
                            std::string(15, 'c') + std::string(15, '8'));
  EXPECT_EQ(frames[169], std::string(80, '8'));

  for (int k = 0; k < 80; ++k) {
    EXPECT_EQ(line[2 * k + 1], 8);
    EXPECT_EQ(FARPTR[cell_index(12, k)], make_cell(line[2 * k], DARK_GREY));
  }
  EXPECT_EQ(line[2 * 26], 'C');
  EXPECT_EQ(screen_row_colours(11), std::string(80, '7'));
  EXPECT_EQ(screen_row_colours(13), std::string(80, '7'));
}

TEST(ColourSweep, LastRowWritesNothingOutsideIt) {
  ScriptedConsole console;
  SETMODE(3);
  SweepLine line = make_sweep_line("", 0);
  FANCY_LINE(line.data(), 1920);
  EXPECT_EQ(console.count(DelayKind::sweep_frame), 170);
  for (int i = 0; i < 1920; ++i) ASSERT_EQ(FARPTR[i], make_cell(' ', 7)) << i;
  for (int i = 1920; i < 2000; ++i) ASSERT_EQ(FARPTR[i], make_cell(' ', 8)) << i;
}

}  // namespace
