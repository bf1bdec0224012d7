// When the frames of a run of delays are due, and which of them are drawn.
// Time is passed in, so that the rules can be tried without a clock.
//
// A run of delays (a sweep's 170 frames, the lines that follow it, the
// closing pauses) is one chain of absolute deadlines from its first delay:
// each delay ends where the one before it was due to end, however late the
// wake-up was, so the run keeps its length. A key awaited ends the chain.
//
// A frame presented before its deadline is drawn at the deadline. One
// presented after it, or whose wake-up came a frame or more after it, is
// late: it is held back, and the next delay tells whether it is still worth
// drawing. If the frame after it is not due yet,
// the held frame goes out at once; if that one is due as well, the held
// frame is never seen and is not sent, and the screen catches up with one
// drawing of the latest state:
//
//     deadlines   |  1  |  2  |  3  |  4  |  5
//     idle        1     2     3     4     5        every frame, on time
//     late wake   1     2  ..........  4  5        3 is due with 4: only 4
//
// On a machine that keeps up no frame is ever late, so every frame is drawn.
#pragma once

#include <cstdint>
#include <optional>

class FrameSchedule {
 public:
  // `shortest_delay_ns`: the shortest delay there is (a sweep frame's).
  explicit FrameSchedule(std::int64_t shortest_delay_ns) : shortest_delay_ns_(shortest_delay_ns) {}

  // A frame presented at `now`. True: draw it, after the pending pauses
  // (pending()) if there are any. False: it is held back (holding()).
  bool presented(std::int64_t now);
  // A delay of `length_ns` asked for at `now`. True when a frame is held
  // back and is to be drawn now, before the delay: the delay ends later, so
  // it would be seen. Otherwise it stays held, to be replaced by the next
  // frame or drawn at the next delay that ends in the future.
  bool delayed(std::int64_t length_ns, std::int64_t now);

  // A frame due at `deadline` was to go out on waking at `now`. True when
  // the wake-up came so late that a frame after it may be due as well: the
  // frame is held back then, as one presented late is.
  bool overslept(std::int64_t deadline, std::int64_t now);

  // When the pauses not slept yet end.
  std::optional<std::int64_t> pending() const { return pending_; }
  // The pending pauses have been slept out.
  void slept() { pending_.reset(); }
  // The frame presented last has not been drawn: it must be before anything
  // else goes out or a key is awaited.
  bool holding() const { return holding_; }
  void drawn() { holding_ = false; }
  // A key is awaited: the next delay starts a chain of its own.
  void key_awaited() { chain_.reset(); }
  // The process was stopped for `stopped_ns`: that time is not owed, the
  // deadlines move on by it.
  void stopped_for(std::int64_t stopped_ns);

 private:
  std::int64_t shortest_delay_ns_;
  std::optional<std::int64_t> chain_;    // when the last delay of the chain ends
  std::optional<std::int64_t> pending_;  // when the pauses not slept yet end
  bool holding_ = false;
};
