// The frame schedule on a clock of the test's own: a sweep line played as the
// terminal console plays it (present, then the pauses slept out before the
// bytes go; a delay after each frame but the first), with wake-ups and
// stalls as late as each case says.
#include "terminal/frame_schedule.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t L = 7'000'000;  // one sweep frame
constexpr int FRAMES = 170;            // frames after the first, each with its delay
constexpr std::int64_t LINE = FRAMES * L;

struct Write {
  int frame;  // the latest frame whose state it brings
  std::int64_t at;
};

struct Conditions {
  std::map<std::int64_t, std::int64_t> late_wake;  // deadline -> how late its wake-up comes
  std::int64_t every_wake_late = 0;
  std::map<int, std::int64_t> stall_before;  // frame -> time lost before it is presented
  bool odd_frames_silent = false;            // they change nothing on view
  std::int64_t pause_after = 0;              // a closing pause after the line
};

// The console's side of the protocol, on the test's clock.
class ClockedConsole {
 public:
  explicit ClockedConsole(const Conditions& c) : c_(c) {}

  void present(int frame) {
    if (auto stall = c_.stall_before.find(frame); stall != c_.stall_before.end()) now_ += stall->second;
    latest_ = frame;
    if (!schedule_.presented(now_)) return;
    if (c_.odd_frames_silent && frame % 2 == 1 && !unsent_) return;  // nothing to send: no wake-up
    unsent_ = true;
    std::optional<std::int64_t> due = schedule_.pending();
    sleep_out();
    if (due && schedule_.overslept(*due, now_)) return;
    send();
  }
  void delay(std::int64_t length) {
    if (!schedule_.delayed(length, now_)) return;
    schedule_.drawn();
    unsent_ = true;
    send();
  }
  // What comes next needs its pauses slept out first.
  std::int64_t end() {
    if (schedule_.holding()) {
      schedule_.drawn();
      unsent_ = true;
      send();
    }
    sleep_out();
    return now_;
  }
  const std::vector<Write>& writes() const { return writes_; }

 private:
  void sleep_out() {
    std::optional<std::int64_t> pending = schedule_.pending();
    if (!pending) return;
    if (*pending > now_) {
      auto late = c_.late_wake.find(*pending);
      now_ = *pending + c_.every_wake_late + (late == c_.late_wake.end() ? 0 : late->second);
    }
    schedule_.slept();
  }
  void send() {
    writes_.push_back({latest_, now_});
    unsent_ = false;
  }

  const Conditions& c_;
  FrameSchedule schedule_{L};
  std::int64_t now_ = 0;
  int latest_ = -1;
  bool unsent_ = false;
  std::vector<Write> writes_;
};

struct Played {
  std::vector<Write> writes;
  std::int64_t end;
};

Played play_line(const Conditions& c) {
  ClockedConsole console(c);
  console.present(0);
  for (int frame = 1; frame <= FRAMES; ++frame) {
    console.present(frame);
    console.delay(L);
  }
  if (c.pause_after > 0) console.delay(c.pause_after);
  std::int64_t end = console.end();
  return {console.writes(), end};
}

// Frame k (k >= 1) is due after k - 1 delays.
std::int64_t due(int frame) { return (frame - 1) * L; }

std::string listing(const std::vector<Write>& writes) {
  std::string out;
  for (const Write& w : writes) out += std::to_string(w.frame) + "@" + std::to_string(w.at / 1000) + "us ";
  return out;
}

struct Case {
  const char* name;
  Conditions conditions;
  std::int64_t end;            // when the line (and any pause after it) is over
  std::vector<int> left_out;   // frames whose state never goes out on its own
};

class FrameScheduleTest : public ::testing::TestWithParam<Case> {};

TEST_P(FrameScheduleTest, KeepsTheLinesLengthAndDrawsNoFrameTwice) {
  const Case& c = GetParam();
  Played played = play_line(c.conditions);
  EXPECT_EQ(played.end, c.end) << listing(played.writes);

  std::vector<int> left_out;
  int next = 0;
  for (const Write& w : played.writes) {
    ASSERT_GE(w.frame, next) << "a frame drawn twice or out of order: " << listing(played.writes);
    for (; next < w.frame; ++next)
      if (!(c.conditions.odd_frames_silent && next % 2 == 1)) left_out.push_back(next);
    next = w.frame + 1;
    // What goes out is what should be on view now: no frame after it is due.
    if (w.frame >= 1 && w.frame < FRAMES) {
      EXPECT_LT(w.at, due(w.frame + 1)) << w.frame << ": " << listing(played.writes);
    }
    if (w.frame >= 1) {
      EXPECT_GE(w.at, due(w.frame)) << w.frame << " early: " << listing(played.writes);
    }
  }
  EXPECT_EQ(next, FRAMES + 1) << "the last frame never went out: " << listing(played.writes);
  EXPECT_EQ(left_out, c.left_out) << listing(played.writes);
}

// The conditions of each case, from a quiet machine.
Conditions quiet() { return {}; }
Conditions late_wake(int frame, std::int64_t by, Conditions c = {}) {
  c.late_wake[due(frame)] = by;
  return c;
}
Conditions every_wake_late(std::int64_t by) {
  Conditions c;
  c.every_wake_late = by;
  return c;
}
Conditions stalled_before(int frame, std::int64_t for_ns) {
  Conditions c;
  c.stall_before[frame] = for_ns;
  return c;
}
Conditions silent_odd_frames() {
  Conditions c;
  c.odd_frames_silent = true;
  return c;
}
Conditions with_pause_after(Conditions c, std::int64_t pause) {
  c.pause_after = pause;
  return c;
}
std::vector<int> even_frames_below_last() {
  std::vector<int> even;
  for (int f = 2; f < FRAMES; f += 2) even.push_back(f);
  return even;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameScheduleTest,
    ::testing::Values(
        // The first frame goes and is replaced at once, as the sweep draws it.
        Case{"idle", quiet(), LINE, {}},
        Case{"idle_with_silent_frames", silent_odd_frames(), LINE, {}},
        // Woken 3.5 frames late for frame 10: 10 to 12 are past by then, 13 is
        // due; the frames after it keep their deadlines.
        Case{"one_late_wake_up", late_wake(10, 3 * L + L / 2), LINE, {10, 11, 12}},
        // Half a frame late every time: every frame still goes, in its slot.
        Case{"every_wake_up_half_a_frame_late", every_wake_late(L / 2), LINE + L / 2, {}},
        // A frame and a half late every time: every other frame is due with
        // the next, and the line ends with the last wake-up, which came after
        // the line's last deadline.
        Case{"every_wake_up_a_frame_and_a_half_late", every_wake_late(L + L / 2), LINE + L / 2,
             even_frames_below_last()},
        // No CPU for 50 ms before frame 100 is worked out: frames 100 to 106
        // are due by then, and only 106 goes.
        Case{"stalled_before_a_frame", stalled_before(100, 50'000'000), LINE, {100, 101, 102, 103, 104, 105}},
        Case{"late_wake_up_among_silent_frames", late_wake(40, 5 * L, silent_odd_frames()), LINE, {40, 42, 44}},
        // The last frame came late and a pause follows: it is shown at once,
        // for the pause, which still ends on time.
        Case{"late_last_frame_before_a_pause", with_pause_after(late_wake(FRAMES, 2 * L), 300 * L), LINE + 300 * L,
             {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
