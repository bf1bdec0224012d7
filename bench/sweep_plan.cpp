#include "bench/sweep_plan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "bench/reference_script.h"
#include "bench/session_recording.h"
#include "screen/pc_vocabulary.h"
#include "terminal/renderer.h"

namespace {

// The row in which the frames of one line change anything.
int sweep_row(const SessionRecording& recording, std::size_t first, std::size_t last) {
  for (std::size_t i = std::max<std::size_t>(first, 1); i <= last; ++i)
    for (int cell = 0; cell < SCREEN_CELLS; ++cell)
      if (recording.frames[i].screen.cells[cell] != recording.frames[i - 1].screen.cells[cell])
        return cell / SCREEN_COLUMNS;
  return 0;
}

}  // namespace

std::uint64_t SweepPlan::bytes() const {
  std::uint64_t total = 0;
  for (const Write& w : writes) total += w.bytes.size();
  return total;
}

SweepPlan make_sweep_plan() {
  SessionRecording recording = record_session({ScriptKey{{false, KEY_ESC}}});
  if (recording.exit_status != 0) throw std::runtime_error("the scale run's script did not reach the farewell");
  TerminalProfile profile;
  profile.glyphs = TerminalProfile::Glyphs::utf8;
  profile.colours = TerminalProfile::Colours::indexed256;
  Renderer renderer(profile);
  SweepPlan plan;
  ScreenWatch watch;
  auto send = [&](int at_frame, const std::string& bytes) {
    if (bytes.empty()) return;
    if (plan.writes.empty() || plan.writes.back().at_frame != at_frame) plan.writes.push_back({at_frame, {}});
    plan.writes.back().bytes += bytes;
    watch.feed(bytes);
  };
  send(0, renderer.begin_session());
  int delays = 0;  // sweep delays before the presentation
  int row = 0;
  for (std::size_t i = 0; i < recording.frames.size(); ++i) {
    const RecordedFrame& frame = recording.frames[i];
    bool starts_line = frame.sweep_frame && delays % SWEEP_DELAYS == 0;
    if (starts_line) {
      row = sweep_row(recording, i, i + SWEEP_DELAYS - 1);
      plan.line_start_looks.push_back(watch.row_look(row));  // what the row showed before the line
    }
    std::string out;
    renderer.render(frame.screen, frame.cursor_visible(), out);
    send(delays, out);
    if (frame.sweep_frame) {
      plan.frames.push_back({row, watch.row_look(row)});
      ++delays;
    }
  }
  // The run's end: the last screen with the cursor shown, the terminal given back.
  std::string out;
  renderer.render(recording.frames.back().screen, true, out);
  out += renderer.end_session();
  send(delays, out);
  return plan;
}

void save_writes(const SweepPlan& plan, const std::string& path) {
  std::ofstream file(path, std::ios::binary);
  for (const SweepPlan::Write& w : plan.writes) {
    std::uint32_t header[2] = {static_cast<std::uint32_t>(w.at_frame), static_cast<std::uint32_t>(w.bytes.size())};
    file.write(reinterpret_cast<const char*>(header), sizeof header);
    file.write(w.bytes.data(), static_cast<std::streamsize>(w.bytes.size()));
  }
  if (!file) throw std::runtime_error("cannot write " + path);
}

std::vector<SweepPlan::Write> load_writes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<SweepPlan::Write> writes;
  std::uint32_t header[2];
  while (file.read(reinterpret_cast<char*>(header), sizeof header)) {
    SweepPlan::Write w{static_cast<int>(header[0]), std::string(header[1], '\0')};
    file.read(w.bytes.data(), static_cast<std::streamsize>(w.bytes.size()));
    writes.push_back(std::move(w));
  }
  return writes;
}

FrameArrivals::FrameArrivals(const SweepPlan& plan)
    : plan_(&plan), shown_(plan.line_start_looks.front()), arrivals_(plan.frames.size(), -1) {}

// Frames whose look the row shows now have arrived, with every frame before
// them (a frame drawn over before it was read, or never sent because it
// was due with a later one). A run of frames that look alike arrives at once:
// the screen shows each of them. The latest line that shows one of its
// frames counts: a drainer that reads late may find a line over already, and
// its row drawn over by what came after it.
void FrameArrivals::observe(const ScreenWatch& watch, std::int64_t now_ns) {
  const std::vector<SweepPlan::Frame>& frames = plan_->frames;
  int count = static_cast<int>(frames.size());
  if (next_ >= count) return;
  int current = next_ / SWEEP_DELAYS;
  for (int line = (count - 1) / SWEEP_DELAYS; line >= current; --line) {
    int first = std::max(next_, line * SWEEP_DELAYS);
    int end = std::min(count, (line + 1) * SWEEP_DELAYS);
    std::uint64_t look = watch.row_look(frames[static_cast<std::size_t>(first)].row);
    if (look == (line == current ? shown_ : plan_->line_start_looks[static_cast<std::size_t>(line)])) continue;
    int found = first;
    while (found < end && frames[static_cast<std::size_t>(found)].look != look) ++found;
    if (found == end) continue;  // none of its frames: not begun, or a frame not read whole yet
    while (found + 1 < end && frames[static_cast<std::size_t>(found + 1)].look == look) ++found;
    for (; next_ <= found; ++next_) arrivals_[static_cast<std::size_t>(next_)] = now_ns;
    shown_ = look;
    if (next_ % SWEEP_DELAYS == 0 && next_ < count)
      shown_ = plan_->line_start_looks[static_cast<std::size_t>(next_ / SWEEP_DELAYS)];
    return;
  }
}
