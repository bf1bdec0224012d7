#include "terminal/frame_schedule.h"

bool FrameSchedule::presented(std::int64_t now) {
  holding_ = pending_ && *pending_ <= now;
  return !holding_;
}

bool FrameSchedule::delayed(std::int64_t length_ns, std::int64_t now) {
  std::int64_t deadline = (chain_ ? *chain_ : now) + length_ns;
  bool draw_held = holding_ && deadline > now;
  chain_ = deadline;
  pending_ = deadline;
  return draw_held;
}

void FrameSchedule::stopped_for(std::int64_t stopped_ns) {
  if (chain_) *chain_ += stopped_ns;
  if (pending_) *pending_ += stopped_ns;
}

bool FrameSchedule::overslept(std::int64_t deadline, std::int64_t now) {
  bool late = now - deadline >= shortest_delay_ns_;
  if (late) holding_ = true;
  return late;
}
