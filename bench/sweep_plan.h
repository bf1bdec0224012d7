// The scale run's schedule, worked out once from the program played in
// process: the credits' three sweeps, Esc at the menu, the farewell's sweep.
// It gives what a terminal should show at each sweep frame and when, the
// bytes a bare writer sends on the same deadlines, and, for each session
// watched, when each frame came on view.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/screen_watch.h"

constexpr int SWEEP_DELAYS = 170;

struct SweepPlan {
  // Frame i (0 to frames() - 1) is due i frame lengths after the first.
  struct Frame {
    int row;            // the row its line sweeps
    std::uint64_t look;  // that row's look once the frame is on view
  };
  std::vector<Frame> frames;
  std::vector<std::uint64_t> line_start_looks;  // the row of each line before its first frame
  // The program's bytes, as our renderer sends them to xterm-256color,
  // gathered by the deadline they go out at (in frames from the first).
  struct Write {
    int at_frame;
    std::string bytes;
  };
  std::vector<Write> writes;
  std::uint64_t bytes() const;

  int frame_count() const { return static_cast<int>(frames.size()); }
};

SweepPlan make_sweep_plan();

// Saved for the bare writer, which reads it back.
void save_writes(const SweepPlan& plan, const std::string& path);
std::vector<SweepPlan::Write> load_writes(const std::string& path);

// When each frame of one session came on view, from what its terminal shows
// after each read.
class FrameArrivals {
 public:
  explicit FrameArrivals(const SweepPlan& plan);
  void observe(const ScreenWatch& watch, std::int64_t now_ns);
  // -1 for a frame never seen.
  const std::vector<std::int64_t>& arrivals() const { return arrivals_; }

 private:
  const SweepPlan* plan_;
  int next_ = 0;              // the first frame not yet on view
  std::uint64_t shown_ = 0;   // the look of its row when last matched
  std::vector<std::int64_t> arrivals_;
};
