// Bytes and encoding time of the reference session, side by side: our
// renderer, ncurses, a naive repaint and the floor, all fed the same
// recorded presentations. Prints one table, then Google Benchmark's own.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/frame_encoder.h"
#include "bench/reference_script.h"
#include "bench/session_recording.h"
#include "screen/scripted_console.h"
#include "shell/in_process_run.h"

namespace {

// One row of the tables. The factories give a fresh encoder each time, so no measurement starts
// with what another has already put on its terminal.
struct EncoderKind {
  const char* name;
  std::function<std::unique_ptr<FrameEncoder>()> make;          // counting bytes
  std::function<std::unique_ptr<FrameEncoder>()> make_for_time;  // null: not timed
};

TerminalProfile profile_256(bool bce) {
  TerminalProfile profile;
  profile.colours = TerminalProfile::Colours::indexed256;
  profile.erase_takes_background = bce;
  return profile;
}
TerminalProfile profile_truecolor() { return TerminalProfile{}; }
// What the console chooses for a BBS caller.
TerminalProfile profile_cp437() { return choose_terminal_profile(false, false, "", "").profile; }

const std::vector<EncoderKind>& encoder_kinds() {
  static const std::vector<EncoderKind> kinds = {
      {"ours (256 colours)", [] { return make_our_encoder(false); }, [] { return make_our_encoder(false); }},
      {"ours (24-bit colour)", [] { return make_our_encoder(true); }, [] { return make_our_encoder(true); }},
      {"ncurses", [] { return make_ncurses_encoder(true, true); }, [] { return make_ncurses_encoder(false, true); }},
      {"ncurses, every changed cell", [] { return make_ncurses_encoder(true, false); }, nullptr},
      {"naive repaint", [] { return make_naive_encoder(); }, [] { return make_naive_encoder(); }},
      {"floor", [] { return make_floor_encoder(); }, nullptr},
      // Beside them, the other terminals' figures: 80x24, where a blank row
      // of each screen is left out; a terminal without bce (GNU screen's
      // and tmux's entries), where no erase draws; and the CP437 profile of
      // BBS callers, against its own floor.
      {"ours (256 colours), 80x24", [] { return make_our_encoder(profile_256(true), 24); }, nullptr},
      {"ours (24-bit colour), 80x24", [] { return make_our_encoder(profile_truecolor(), 24); }, nullptr},
      {"ours (256 colours), no bce", [] { return make_our_encoder(profile_256(false), SCREEN_ROWS); }, nullptr},
      {"ours (256 colours), no bce, 80x24", [] { return make_our_encoder(profile_256(false), 24); }, nullptr},
      {"ours (CP437)", [] { return make_our_encoder(profile_cp437(), SCREEN_ROWS); }, [] { return make_our_encoder(profile_cp437(), SCREEN_ROWS); }},
      {"floor (CP437)", [] { return make_floor_encoder(true); }, nullptr},
  };
  return kinds;
}

struct Figures {
  std::size_t total = 0;
  double per_sweep_frame = 0;
  double per_essay_key = 0;
  std::size_t idle_presentations_bytes = 0;  // over presentations that change nothing
  std::size_t idle_again = 0;                // the last frame presented once more
  // Below zero means not timed, and the table then shows a dash.
  double ns_per_sweep_frame = -1;
  int silent_sweep_frames = 0;  // sweep frames that send nothing
};

// Cells, cursor and visibility must all match. A cursor that moves while hidden therefore still
// makes two presentations different.
bool same_presentation(const RecordedFrame& a, const RecordedFrame& b) {
  return std::memcmp(a.screen.cells, b.screen.cells, sizeof a.screen.cells) == 0 &&
         a.screen.cursor == b.screen.cursor && a.cursor_visible() == b.cursor_visible();
}

// Plays the whole session once through one encoder, in order, since what a frame costs depends on
// the frames before it. The total includes the set-up bytes from begin(). The session must have at
// least one frame, which main() checks first.
Figures measure_bytes(const EncoderKind& kind, const SessionRecording& session) {
  Figures f;
  auto encoder = kind.make();
  f.total = encoder->begin();
  std::size_t sweep_bytes = 0, sweep_frames = 0, essay_bytes = 0, essay_frames = 0;
  for (std::size_t i = 0; i < session.frames.size(); ++i) {
    const RecordedFrame& frame = session.frames[i];
    std::size_t bytes = encoder->encode(frame);
    f.total += bytes;
    // The comparison adds 1 for a frame that sent nothing and 0 otherwise. Sweep and essay frames
    // are tallied apart, so that each average has its own divisor.
    if (frame.sweep_frame) sweep_bytes += bytes, ++sweep_frames, f.silent_sweep_frames += bytes == 0;
    if (frame.essay_typed) essay_bytes += bytes, ++essay_frames;
    if (i > 0 && same_presentation(frame, session.frames[i - 1])) f.idle_presentations_bytes += bytes;
  }
  // The encoder has just shown this very frame, so any byte it sends now is waste. It is kept out
  // of the total, which covers the session alone.
  f.idle_again = encoder->encode(session.frames.back());
  f.per_sweep_frame = sweep_frames ? static_cast<double>(sweep_bytes) / static_cast<double>(sweep_frames) : 0;
  f.per_essay_key = essay_frames ? static_cast<double>(essay_bytes) / static_cast<double>(essay_frames) : 0;
  return f;
}

// The first sweep's frames, and the index at which it starts.
std::vector<std::size_t> first_sweep(const SessionRecording& session) {
  std::vector<std::size_t> indexes;
  for (std::size_t i = 0; i < session.frames.size() && indexes.size() < SWEEP_FRAMES; ++i)
    if (session.frames[i].sweep_frame) indexes.push_back(i);
  return indexes;
}

// Encodes the frames of the first sweep round and round, after the frames
// before it, so that the encoder knows the terminal as it would be there.
void encode_sweep_frames(benchmark::State& state, const EncoderKind& kind, const SessionRecording& session) {
  // Google Benchmark may call this function several times while it settles on an iteration count,
  // so each call builds its encoder and replays the lead-in anew. None of that is timed: the clock
  // runs only inside the state loop.
  auto encoder = kind.make_for_time();
  encoder->begin();
  std::vector<std::size_t> sweep = first_sweep(session);
  for (std::size_t i = 0; i < sweep.front(); ++i) encoder->encode(session.frames[i]);
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(encoder->encode(session.frames[sweep[next]]));
    // After the last frame comes the first again, so one step in each round is a jump from the end
    // of the sweep back to its start, and its cost is part of the average.
    next = next + 1 == sweep.size() ? 0 : next + 1;
  }
  state.SetItemsProcessed(state.iterations());
}

// Keeps each benchmark's real time per iteration for our own table.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ns;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration) ns[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

// The plain run's bytes for the same applications: every line and echo it
// writes, and its bells; nothing else goes to the caller.
std::size_t plain_session_bytes() {
  ScratchDirectory scratch;
  ScriptedConsole console(ScriptedConsole::Shows::plain_lines);
  for (const ScriptKey& k : plain_reference_script()) {
    if (k.key.extended) {
      console.extended(k.key.code);
    } else {
      console.key(k.key.code);
    }
  }
  return run_program_in_process(console) == 0 ? console.plain_text.size() : 0;
}

// A comma goes in wherever the digits still to come are a multiple of three: 1234567 gets one with
// six left and one with three left, giving 1,234,567. The test on i keeps 123456 from starting
// with a comma.
std::string with_thousands(std::size_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // --short, for CI: the same figures, each encoder timed only briefly.
  std::vector<char*> args(argv, argv + argc);
  char brief[] = "--benchmark_min_time=0.01";
  for (char*& arg : args)
    if (std::strcmp(arg, "--short") == 0) arg = brief;
  argc = static_cast<int>(args.size());
  argv = args.data();
  SessionRecording session = record_reference_session();
  if (session.exit_status != 0 || session.frames.empty()) {
    std::fprintf(stderr, "the reference session did not end with the farewell (status %d)\n", session.exit_status);
    return 1;
  }
  int essay_keys = 0, sweep_frames = 0;
  for (const RecordedFrame& f : session.frames) essay_keys += f.essay_typed, sweep_frames += f.sweep_frame;

  const auto& kinds = encoder_kinds();
  std::vector<Figures> figures;
  for (const EncoderKind& kind : kinds) figures.push_back(measure_bytes(kind, session));

  for (const EncoderKind& kind : kinds) {
    if (!kind.make_for_time) continue;
    benchmark::RegisterBenchmark((std::string("sweep_frame/") + kind.name).c_str(),
                                 [&kind, &session](benchmark::State& state) { encode_sweep_frames(state, kind, session); });
  }
  benchmark::Initialize(&argc, argv);
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    auto found = reporter.ns.find(std::string("sweep_frame/") + kinds[k].name);
    if (found != reporter.ns.end()) figures[k].ns_per_sweep_frame = found->second;
  }

  std::printf("\nReference session: %zu presentations, %d sweeps (%d sweep frames), %d keys typed into essays\n\n",
              session.frames.size(), session.sweeps, sweep_frames, essay_keys);
  std::printf("| renderer | total bytes | bytes / sweep frame | bytes / essay key | idle presentation | encode one sweep frame |\n");
  std::printf("|---|---:|---:|---:|---:|---:|\n");
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    const Figures& f = figures[k];
    char time[32] = "-";
    if (f.ns_per_sweep_frame >= 0) std::snprintf(time, sizeof time, "%.2f us", f.ns_per_sweep_frame / 1000.0);
    std::printf("| %s | %s | %.1f | %.1f | %zu | %s |\n", kinds[k].name, with_thousands(f.total).c_str(),
                f.per_sweep_frame, f.per_essay_key, f.idle_again, time);
  }
  const Figures& ours = figures[0];
  const std::size_t plain = plain_session_bytes();
  std::printf("\n| run | six whole applications | one application |\n|---|---:|---:|\n");
  std::printf("| full-screen (ours) | %s | %s |\n", with_thousands(ours.total).c_str(),
              with_thousands(ours.total / 6).c_str());
  std::printf("| plain | %s | %s |\n", with_thousands(plain).c_str(), with_thousands(plain / 6).c_str());
  std::printf("(The plain run's figure is its lines, echo and bells; the full-screen one includes the credits, sweeps, "
              "menu moves and farewell.)\n");
  const Figures& ncurses = figures[2];
  const Figures& floor = figures[5];
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf("\n| ratio | whole session | sweep frame | essay key |\n|---|---:|---:|---:|\n");
  std::printf("| ours / ncurses | %.3f | %.3f | %.3f |\n", ratio(double(ours.total), double(ncurses.total)),
              ratio(ours.per_sweep_frame, ncurses.per_sweep_frame), ratio(ours.per_essay_key, ncurses.per_essay_key));
  std::printf("| ours / floor | %.3f | %.3f | %.3f |\n", ratio(double(ours.total), double(floor.total)),
              ratio(ours.per_sweep_frame, floor.per_sweep_frame), ratio(ours.per_essay_key, floor.per_essay_key));
  const Figures& cp437 = figures[10];
  const Figures& cp437_floor = figures[11];
  std::printf("| ours (CP437) / floor (CP437) | %.3f | %.3f | %.3f |\n", ratio(double(cp437.total), double(cp437_floor.total)),
              ratio(cp437.per_sweep_frame, cp437_floor.per_sweep_frame),
              ratio(cp437.per_essay_key, cp437_floor.per_essay_key));
  std::printf("| ours (256 colours): no bce / bce | %.3f | %.3f | %.3f |\n", ratio(double(figures[8].total), double(ours.total)),
              ratio(figures[8].per_sweep_frame, ours.per_sweep_frame), ratio(figures[8].per_essay_key, ours.per_essay_key));
  std::printf("\nPresentations that change nothing: ours sent %zu bytes over all of them.\n",
              ours.idle_presentations_bytes);
  std::printf("Sweep frames that send nothing (no visible change): ours %d of %d.\n", ours.silent_sweep_frames,
              sweep_frames);
  int below = 0;
  std::size_t below_bytes = 0;
  {
    auto a = kinds[0].make(), b = kinds[5].make();
    a->begin();
    b->begin();
    for (const RecordedFrame& frame : session.frames) {
      std::size_t x = a->encode(frame), y = b->encode(frame);
      if (x < y) ++below, below_bytes += y - x;
    }
  }
  std::printf("The floor is a model, not a proof: ours came under it on %d presentations, by %zu bytes in all.\n",
              below, below_bytes);
  std::printf("ncurses is given what our renderer is given: at each presentation the cells whose look changed "
              "(a blank's foreground and a full block's background are not seen; where unseen, the colour its left "
              "neighbour holds), then one doupdate. Handed every cell that changed in memory instead, it sends "
              "%.2fx as much.\n",
              ratio(double(figures[3].total), double(ncurses.total)));
  bool goals = ratio(double(ours.total), double(ncurses.total)) <= 0.25 &&
               ratio(double(ours.total), double(floor.total)) <= 1.05 && ours.ns_per_sweep_frame < 10'000 &&
               ours.idle_again == 0 && ours.idle_presentations_bytes == 0;
  std::printf("Goals (ours/ncurses <= 0.25, ours/floor <= 1.05, sweep frame < 10 us, idle 0 bytes): %s\n",
              goals ? "met" : "NOT met");
  return 0;
}
