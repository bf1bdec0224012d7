// Where our bytes for the reference session exceed the floor: the session's
// presentations sorted by what they are (a sweep frame, a key typed into an
// essay, any other awaiting a key, a line or a delay), ours against the floor
// for each kind, then the presentations furthest above it, with our bytes
// spelt out. A tool for finding what to cut, not a figure to hold to.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/frame_encoder.h"
#include "bench/session_recording.h"
#include "terminal/renderer.h"

namespace {

const char* kind_of(const RecordedFrame& frame) {
  if (frame.sweep_frame) return "sweep frame";
  if (frame.essay_typed) return "essay key";
  switch (frame.kind) {
    case WaitKind::key: return "before a key";
    case WaitKind::line: return "before a line";
    case WaitKind::delay: return "before a delay";
  }
  return "?";
}

std::string spelt(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 0x1b) {
      out += "\\e";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\b') {
      out += "\\b";
    } else if (c < 0x20) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

struct Excess {
  std::size_t index;
  long over;
  std::size_t ours;
  std::size_t floor;
  std::string bytes;
};

}  // namespace

int main(int argc, char** argv) {
  int worst = argc > 1 ? std::atoi(argv[1]) : 20;
  SessionRecording session = record_reference_session();
  TerminalProfile profile;
  profile.glyphs = TerminalProfile::Glyphs::utf8;
  profile.colours = TerminalProfile::Colours::indexed256;
  Renderer ours(profile);
  auto floor = make_floor_encoder();
  std::size_t ours_total = ours.begin_session().size(), floor_total = floor->begin();
  struct Sum {
    const char* kind;
    std::size_t frames = 0, ours = 0, floor = 0;
  };
  std::vector<Sum> sums;
  std::vector<Excess> excess;
  std::string out;
  for (std::size_t i = 0; i < session.frames.size(); ++i) {
    const RecordedFrame& frame = session.frames[i];
    out.clear();
    ours.render(frame.screen, frame.cursor_visible(), out);
    std::size_t f = floor->encode(frame);
    ours_total += out.size();
    floor_total += f;
    const char* kind = kind_of(frame);
    auto sum = std::find_if(sums.begin(), sums.end(), [&](const Sum& s) { return std::strcmp(s.kind, kind) == 0; });
    if (sum == sums.end()) sum = sums.insert(sums.end(), Sum{kind});
    ++sum->frames;
    sum->ours += out.size();
    sum->floor += f;
    excess.push_back({i, static_cast<long>(out.size()) - static_cast<long>(f), out.size(), f, out});
  }
  std::printf("| presentations | count | ours | floor | ours - floor |\n|---|---:|---:|---:|---:|\n");
  for (const Sum& s : sums)
    std::printf("| %s | %zu | %zu | %zu | %ld |\n", s.kind, s.frames, s.ours, s.floor,
                static_cast<long>(s.ours) - static_cast<long>(s.floor));
  std::printf("| all, set-up included | %zu | %zu | %zu | %ld |\n\n", session.frames.size(), ours_total, floor_total,
              static_cast<long>(ours_total) - static_cast<long>(floor_total));
  std::sort(excess.begin(), excess.end(), [](const Excess& a, const Excess& b) { return a.over > b.over; });
  for (int k = 0; k < worst && k < static_cast<int>(excess.size()); ++k) {
    const Excess& e = excess[static_cast<std::size_t>(k)];
    std::printf("#%zu (%s): ours %zu, floor %zu, +%ld\n  %s\n", e.index, kind_of(session.frames[e.index]), e.ours,
                e.floor, e.over, spelt(e.bytes).c_str());
  }
  return 0;
}
