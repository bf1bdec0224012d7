// One way of bringing the recorded screens to a terminal. Each encoder starts
// a session and then turns every presentation into bytes, keeping whatever
// it knows of the terminal between frames, as a real one would.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "bench/session_recording.h"
#include "terminal/terminal_profile.h"

class FrameEncoder {
 public:
  virtual ~FrameEncoder() = default;
  // Bytes that prepare the terminal (modes, the first clear).
  virtual std::size_t begin() = 0;
  // Bytes that bring the terminal to `frame`.
  virtual std::size_t encode(const RecordedFrame& frame) = 0;
};

// Our renderer in the given colours, utf8 glyphs.
std::unique_ptr<FrameEncoder> make_our_encoder(bool truecolor);
// Our renderer for `profile` on a terminal of 80 columns and `rows` rows.
std::unique_ptr<FrameEncoder> make_our_encoder(const TerminalProfile& profile, int rows);
// ncurses (wide-character build) on TERM=xterm-256color (ncurses_screen.h),
// handed the cells whose look changed, or with `visible_changes_only` false
// every cell that changed in memory; `count_bytes` false, for timing, sends
// its bytes to /dev/null.
std::unique_ptr<FrameEncoder> make_ncurses_encoder(bool count_bytes, bool visible_changes_only);
// A whole-screen repaint at every presentation.
std::unique_ptr<FrameEncoder> make_naive_encoder();
// The lower bound of floor_encoder.cpp, for a UTF-8 terminal in 256 colours
// or for the CP437 profile.
std::unique_ptr<FrameEncoder> make_floor_encoder(bool cp437 = false);
