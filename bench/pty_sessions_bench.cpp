// The real program on pseudo-terminals: its CPU over its wall time through
// the reference session, its start-up and peak memory, and many copies at
// once playing sweeps, all drained by this one process with poll.
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/pty_session.h"
#include "bench/reference_script.h"
#include "bench/screen_watch.h"
#include "bench/sessions_core.h"
#include "bench/sweep_plan.h"
#include "terminal/delay_settings.h"

namespace {

constexpr std::int64_t MS = 1'000'000;
constexpr std::int64_t GIVE_UP_NS = 180'000 * MS;  // a session that hangs must not hang the benchmark

// A key the script sends at a time after the program's first frame.
struct TimedKeys {
  std::int64_t at_ns;
  std::string bytes;
};

// Drives the sessions until every one has exited: keys when they fall due,
// output drained as it comes. Each session's keys are in time order. One
// epoll set, and the sessions walked only when a key falls due, so that
// the drainer of hundreds of sessions does not fall behind them.
void run_sessions(std::vector<PtySession>& sessions, std::vector<std::vector<TimedKeys>>& keys) {
  std::vector<std::size_t> next(sessions.size(), 0);
  std::int64_t start = now_ns();
  int ready_set = epoll_create1(EPOLL_CLOEXEC);
  std::size_t live = 0;
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    if (sessions[i].master < 0) continue;
    epoll_event interest{};
    interest.events = EPOLLIN;
    interest.data.u64 = i;
    epoll_ctl(ready_set, EPOLL_CTL_ADD, sessions[i].master, &interest);
    ++live;
  }
  std::int64_t walk_at = start;
  std::vector<epoll_event> events(256);
  while (live > 0) {
    std::int64_t now = now_ns();
    if (now >= walk_at) {
      walk_at = now + 1000 * MS;
      for (std::size_t i = 0; i < sessions.size(); ++i) {
        PtySession& s = sessions[i];
        if (s.master < 0) continue;
        while (s.first_output_ns != 0 && next[i] < keys[i].size() && s.first_output_ns + keys[i][next[i]].at_ns <= now)
          s.pending_keys += keys[i][next[i]++].bytes;
        write_pending_keys(s);
        if (next[i] < keys[i].size())
          walk_at = std::min(walk_at, s.first_output_ns == 0 ? now + MS : s.first_output_ns + keys[i][next[i]].at_ns);
        if (!s.pending_keys.empty()) walk_at = std::min(walk_at, now + 5 * MS);
      }
    }
    if (now - start > GIVE_UP_NS) {
      for (PtySession& s : sessions)
        if (s.master >= 0) kill(s.pid, SIGKILL);
      std::fprintf(stderr, "sessions did not end in time; killed\n");
    }
    int timeout_ms = static_cast<int>(std::max<std::int64_t>(0, (walk_at - now + MS - 1) / MS));
    int ready = epoll_wait(ready_set, events.data(), static_cast<int>(events.size()), timeout_ms);
    for (int k = 0; k < ready; ++k) {
      PtySession& s = sessions[events[static_cast<std::size_t>(k)].data.u64];
      if (s.master < 0) continue;
      drain(s);
      if (s.master < 0) --live;  // closed, and so out of the set
    }
  }
  close(ready_set);
  for (PtySession& s : sessions) reap(s);
}

std::string make_directory() {
  char pattern[] = "/tmp/morvex-pty-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  return pattern;
}

// The reference session's keys, typed at a steady pace once the credits
// have begun; a lone Esc is given time on either side, so that it is not
// taken for the start of a key's sequence.
constexpr std::int64_t KEY_INTERVAL_NS = 8 * MS;
constexpr std::int64_t ESC_GAP_NS = 100 * MS;

std::vector<TimedKeys> reference_keys() {
  std::vector<TimedKeys> keys;
  std::int64_t at = 100 * MS;
  for (const ScriptKey& k : reference_script()) {
    std::string bytes = terminal_bytes(k.key);
    bool lone_esc = bytes == "\x1b";
    if (lone_esc) at += ESC_GAP_NS;
    keys.push_back({at, bytes});
    at += lone_esc ? ESC_GAP_NS : KEY_INTERVAL_NS;
  }
  return keys;
}

double seconds(std::int64_t ns) { return static_cast<double>(ns) / 1e9; }

double cpu_of(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void reference_session(const std::string& dir) {
  std::vector<PtySession> sessions = {start_pty_session({MORVEX_BINARY}, dir)};
  std::vector<std::vector<TimedKeys>> keys = {reference_keys()};
  rusage before{}, after{};
  getrusage(RUSAGE_CHILDREN, &before);
  run_sessions(sessions, keys);
  getrusage(RUSAGE_CHILDREN, &after);
  const PtySession& s = sessions[0];
  double wall = seconds(s.hung_up_ns - s.started_ns);
  std::printf("## The reference session on a pseudo-terminal\n\n");
  std::printf("| figure | value |\n|---|---:|\n");
  std::printf("| exit status | %d |\n", s.status);
  std::printf("| keys typed | %zu, one each %lld ms |\n", keys[0].size(), static_cast<long long>(KEY_INTERVAL_NS / MS));
  std::printf("| wall time | %.2f s |\n", wall);
  std::printf("| CPU time (user + system) | %.3f s |\n", s.cpu_seconds());
  std::printf("| CPU / wall | %.3f %% |\n", 100.0 * s.cpu_seconds() / wall);
  std::printf("| bytes sent to the terminal | %llu |\n", static_cast<unsigned long long>(s.bytes_out));
  std::printf("| start-up to first frame | %.2f ms |\n", static_cast<double>(s.first_output_ns - s.started_ns) / 1e6);
  std::printf("| peak resident memory | %ld KiB |\n", s.usage.ru_maxrss);
  std::printf("| CPU of all children (RUSAGE_CHILDREN) | %.3f s |\n\n", cpu_of(after) - cpu_of(before));
}

// The scale run: N copies started together on one core play the credits'
// three sweeps; Esc comes during the third, waits for the menu, and ends the
// run with the farewell's sweep. Each frame's lateness is taken where a host
// would see it: when the drainer, on the other cores, finds the frame's look
// on the session's screen, against its deadline counted from the session's
// first frame. Start-up, which a core shared by sessions started together
// stretches for every design alike, is given apart.
constexpr std::int64_t ESC_AT_NS = 3000 * MS;
constexpr std::int64_t FRAME_NS = SWEEP_FRAME_MS * MS;
constexpr double ON_TIME_SHARE = 0.98;  // of all frames, within one frame of their deadline

// The bare writer: no program of ours, the same bytes on the same deadlines
// from its start (the deadlines of a run that keeps its schedule), each
// slept to on a poll of its terminal as the program does. What one process
// per caller costs at the least for what the program does.
int bare_writer(const std::string& plan_path) {
  std::vector<SweepPlan::Write> writes = load_writes(plan_path);
  // Raw, as the program puts its terminal: no echo, no line ends rewritten.
  termios raw{};
  if (tcgetattr(0, &raw) == 0) {
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
  }
  char buffer[256];
  std::int64_t start = now_ns();
  for (const SweepPlan::Write& w : writes) {
    std::int64_t deadline = start + w.at_frame * FRAME_NS;
    for (std::int64_t left; (left = deadline - now_ns()) > 0;) {
      pollfd input{0, POLLIN, 0};
      timespec timeout{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
      if (ppoll(&input, 1, &timeout, nullptr) > 0 && read(0, buffer, sizeof buffer) <= 0) return 0;
    }
    std::string_view rest = w.bytes;
    while (!rest.empty()) {
      ssize_t put = write(1, rest.data(), rest.size());
      if (put <= 0) return 1;
      rest.remove_prefix(static_cast<std::size_t>(put));
    }
  }
  return 0;
}

struct ScaleRun {
  const char* label;
  std::vector<std::string> argv;
};

struct ScaleFigures {
  int sessions = 0;
  double on_time = 0;  // share of all frames within one frame of their deadline
  double p99_ms = 0, worst_ms = 0;
  double cpu_ms = 0;  // per session
  double run_mean = 0, run_worst = 0;  // first frame to exit against the nominal
  double startup_ms = 0, startup_worst_ms = 0;  // from the start of the run to the first frame
  std::uint64_t bytes = 0;  // per session
  int failed = 0;
  double drainer_cpu = 0;
  bool passes() const { return failed == 0 && on_time >= ON_TIME_SHARE; }
};

// The figures of the sessions `chosen` of a run released at `released`.
ScaleFigures kind_figures(const std::vector<PtySession>& sessions,
                          const std::vector<std::unique_ptr<FrameArrivals>>& arrivals,
                          const std::vector<std::size_t>& chosen, const SweepPlan& plan, std::int64_t released) {
  auto n = static_cast<int>(chosen.size());
  ScaleFigures f;
  f.sessions = n;
  const double nominal = plan.frame_count() * SWEEP_FRAME_MS / 1000.0;
  std::vector<std::int64_t> lateness;
  lateness.reserve(static_cast<std::size_t>(n * plan.frame_count()));
  std::int64_t on_time = 0;
  std::vector<double> startups;
  for (std::size_t i : chosen) {
    const PtySession& s = sessions[i];
    if (s.status != 0) ++f.failed;
    const std::vector<std::int64_t>& seen = arrivals[i]->arrivals();
    std::int64_t first = seen.front() >= 0 ? seen.front() : s.first_output_ns;
    startups.push_back(static_cast<double>(first - released) / 1e6);
    for (int k = 0; k < plan.frame_count(); ++k) {
      std::int64_t at = seen[static_cast<std::size_t>(k)];
      std::int64_t late = at < 0 ? GIVE_UP_NS : std::max<std::int64_t>(0, at - (first + k * FRAME_NS));
      lateness.push_back(late);
      on_time += late <= FRAME_NS;
    }
    double dev = (seconds(s.hung_up_ns - first) - nominal) / nominal;
    f.run_mean += dev / n;
    f.run_worst = std::max(f.run_worst, dev);
    f.cpu_ms += 1000.0 * s.cpu_seconds() / n;
    f.bytes += s.bytes_out;
  }
  f.bytes /= static_cast<std::uint64_t>(n);
  std::sort(startups.begin(), startups.end());
  f.startup_ms = startups[startups.size() / 2];
  f.startup_worst_ms = startups.back();
  std::sort(lateness.begin(), lateness.end());
  f.on_time = static_cast<double>(on_time) / static_cast<double>(lateness.size());
  f.p99_ms = static_cast<double>(lateness[lateness.size() * 99 / 100]) / 1e6;
  f.worst_ms = static_cast<double>(lateness.back()) / 1e6;
  return f;
}

// A run of `n` sessions started together on `core`, session i of the kind
// kinds[i % kinds.size()]; the figures of each kind, in the order given.
std::vector<ScaleFigures> scale_run(const std::vector<const ScaleRun*>& kinds, int n, const SweepPlan& plan, int core,
                                    const std::string& dir) {
  rusage self_before{}, self_after{};
  getrusage(RUSAGE_SELF, &self_before);
  int gate[2];
  if (pipe(gate) != 0) std::abort();
  std::vector<PtySession> sessions;
  std::vector<std::unique_ptr<ScreenWatch>> watches;
  std::vector<std::unique_ptr<FrameArrivals>> arrivals;
  std::vector<std::vector<TimedKeys>> keys;
  sessions.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    sessions.push_back(start_pty_session(kinds[static_cast<std::size_t>(i) % kinds.size()]->argv, dir,
                                         {core, gate[0], gate[1]}));
    watches.push_back(std::make_unique<ScreenWatch>());
    arrivals.push_back(std::make_unique<FrameArrivals>(plan));
    keys.push_back({{ESC_AT_NS, "\x1b"}});
    ScreenWatch* watch = watches.back().get();
    FrameArrivals* seen = arrivals.back().get();
    sessions.back().on_output = [watch, seen](std::string_view bytes, std::int64_t now) {
      watch->feed(bytes);
      seen->observe(*watch, now);
    };
  }
  close(gate[0]);
  std::int64_t released = now_ns();
  close(gate[1]);
  for (PtySession& s : sessions) s.started_ns = released;
  run_sessions(sessions, keys);
  getrusage(RUSAGE_SELF, &self_after);

  std::vector<ScaleFigures> figures;
  for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
    std::vector<std::size_t> of_kind;
    for (std::size_t i = kind; i < static_cast<std::size_t>(n); i += kinds.size()) of_kind.push_back(i);
    figures.push_back(kind_figures(sessions, arrivals, of_kind, plan, released));
    // The drainer serves every kind alike; its CPU is the run's.
    figures.back().drainer_cpu = cpu_of(self_after) - cpu_of(self_before);
  }
  return figures;
}

void print_scale_row(const char* label, const ScaleFigures& f) {
  std::printf("| %s | %d | %.2f %% | %.1f ms | %.1f ms | %+.2f %% | %+.2f %% | %.1f / %.1f ms | %.1f ms | %llu | %.2f s |",
              label, f.sessions, 100.0 * f.on_time, f.p99_ms, f.worst_ms, 100.0 * f.run_mean, 100.0 * f.run_worst,
              f.startup_ms, f.startup_worst_ms, f.cpu_ms, static_cast<unsigned long long>(f.bytes), f.drainer_cpu);
  if (f.failed > 0) std::printf(" %d did not exit with status 0", f.failed);
  std::printf("\n");
  std::fflush(stdout);
}

// The most sessions one core carries with the frames on time: up a ladder
// until a run misses, then halving the step between the last that kept up
// and the first that did not.
struct Carried {
  int sessions = 0;
  std::vector<ScaleFigures> runs;
};

Carried sessions_per_core(const ScaleRun& run, const SweepPlan& plan, int core, const std::string& dir,
                          const std::vector<int>& ladder) {
  Carried c;
  int failed_at = 0;
  for (int n : ladder) {
    ScaleFigures f = scale_run({&run}, n, plan, core, dir).front();
    print_scale_row(run.label, f);
    c.runs.push_back(f);
    if (!f.passes()) {
      failed_at = n;
      break;
    }
    c.sessions = n;
  }
  if (failed_at == 0 || ladder.size() < 2) return c;
  int low = c.sessions, high = failed_at;
  while (high - low > std::max(5, low / 20)) {
    int mid = (low + high) / 2;
    ScaleFigures f = scale_run({&run}, mid, plan, core, dir).front();
    print_scale_row(run.label, f);
    c.runs.push_back(f);
    (f.passes() ? low : high) = mid;
  }
  c.sessions = low;
  return c;
}

// How many runs that hold both kinds, of how many sessions together.
struct MixedRuns {
  int sessions = 0;
  int runs = 0;
};

// The CPU of a session of ours against the writer's, taken in runs that
// hold both, alternately started, on the one core: the two then share the
// core's caches, its interrupts and whatever else the machine does, which
// moves either figure by a fifth from one run to the next when they are
// taken apart. The ratio of each run, and their median.
void cpu_side_by_side(const ScaleRun& ours, const ScaleRun& writer, const SweepPlan& plan, int core,
                      const std::string& dir, MixedRuns mixed) {
  if (mixed.runs == 0) return;
  std::printf("CPU side by side: %d sessions on core %d, %s and %s alternately started, %d run%s.\n\n",
              mixed.sessions, core, ours.label, writer.label, mixed.runs, mixed.runs == 1 ? "" : "s");
  std::printf("| run | CPU / session: %s | %s | ratio | frames on time: %s | %s |\n", ours.label, writer.label,
              ours.label, writer.label);
  std::printf("|---|---:|---:|---:|---:|---:|\n");
  std::vector<double> ratios;
  for (int run = 1; run <= mixed.runs; ++run) {
    std::vector<ScaleFigures> f = scale_run({&ours, &writer}, mixed.sessions, plan, core, dir);
    double ratio = f[1].cpu_ms > 0 ? f[0].cpu_ms / f[1].cpu_ms : 0;
    ratios.push_back(ratio);
    std::printf("| %d | %.2f ms | %.2f ms | %.3f | %.2f %% | %.2f %% |%s\n", run, f[0].cpu_ms, f[1].cpu_ms, ratio,
                100 * f[0].on_time, 100 * f[1].on_time, f[0].failed + f[1].failed > 0 ? " a session failed" : "");
    std::fflush(stdout);
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("\n| figure | value |\n|---|---:|\n| CPU of %s over %s, side by side, median of %zu | %.3f |\n\n",
              ours.label, writer.label, ratios.size(), ratios[ratios.size() / 2]);
}

// `against`, when given, is another build of the program, which the side-by-
// side runs then hold in the writer's place: two builds compared on the one
// core, to a few thousandths, where runs apart would move by a fifth.
void many_sessions(const std::string& dir, const std::vector<int>& ladder, const std::string& self, MixedRuns mixed,
                   const char* against) {
  SweepPlan plan = make_sweep_plan();
  std::string plan_path = dir + "/bare-writer.plan";
  save_writes(plan, plan_path);
  int core = sessions_core();
  ScaleRun ours{"morvex-apply", {MORVEX_BINARY}};
  ScaleRun writer{"bare writer", {self, "--bare-writer", plan_path}};
  if (against != nullptr) writer = ScaleRun{against, {against}};
  if (ladder.empty()) {
    cpu_side_by_side(ours, writer, plan, core, dir, mixed);
    return;
  }
  std::printf("## Many sessions on one core\n\n");
  std::printf("Each session plays %d sweeps of %d frames of %d ms (%.3f s) on its own pseudo-terminal; all of a run "
              "start together on core %d, drained and watched through libvterm from the other cores (%ld here). A "
              "frame is on time when its look is on the session's screen within one frame of its deadline, counted "
              "from the session's first frame. The bare writer sends the same %llu bytes on the same deadlines and "
              "does nothing else.\n\n",
              plan.frame_count() / SWEEP_DELAYS, SWEEP_DELAYS, SWEEP_FRAME_MS, plan.frame_count() * SWEEP_FRAME_MS / 1000.0,
              core, sysconf(_SC_NPROCESSORS_ONLN), static_cast<unsigned long long>(plan.bytes()));
  std::printf("| program | sessions | frames on time | p99 late | worst late | run vs nominal: mean | worst | first frame: median / worst | CPU / session | bytes / session | drainer CPU |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  Carried by_writer = sessions_per_core(writer, plan, core, dir, ladder);
  Carried by_ours = sessions_per_core(ours, plan, core, dir, ladder);
  std::printf("\n| figure | morvex-apply | bare writer | ratio |\n|---|---:|---:|---:|\n");
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf("| sessions per core, %.0f %% of frames on time | %d | %d | %.2f |\n", 100 * ON_TIME_SHARE,
              by_ours.sessions, by_writer.sessions, ratio(by_ours.sessions, by_writer.sessions));
  // CPU at the same number of sessions: the largest both ran.
  for (auto o = by_ours.runs.rbegin(); o != by_ours.runs.rend(); ++o) {
    auto w = std::find_if(by_writer.runs.begin(), by_writer.runs.end(),
                          [&](const ScaleFigures& f) { return f.sessions == o->sessions; });
    if (w == by_writer.runs.end() || !o->passes()) continue;
    std::printf("| CPU / session at %d sessions | %.1f ms | %.1f ms | %.2f |\n", o->sessions, o->cpu_ms, w->cpu_ms,
                ratio(o->cpu_ms, w->cpu_ms));
    break;
  }
  std::printf("\n");
  cpu_side_by_side(ours, writer, plan, core, dir, mixed);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--bare-writer") return bare_writer(argv[2]);
  // --short, for CI: a handful of sessions once each. Given the numbers of
  // sessions to try (for a profile, say), only those runs.
  bool brief = argc > 1 && std::string(argv[1]) == "--short";
  // --side-by-side N RUNS [--against PROGRAM]: only the runs that hold both
  // kinds; with PROGRAM (another build of ours) in the writer's place.
  bool side_by_side_only = argc > 3 && std::string(argv[1]) == "--side-by-side";
  const char* against = side_by_side_only && argc > 5 && std::string(argv[4]) == "--against" ? argv[5] : nullptr;
  std::vector<int> ladder = {25, 50, 100, 150, 200, 300, 400, 600, 800, 1200};
  if (brief) {
    ladder = {4};
  } else if (side_by_side_only) {
    ladder.clear();
  } else if (argc > 1) {
    ladder.clear();
    for (int i = 1; i < argc; ++i) ladder.push_back(std::atoi(argv[i]));
  }
  // Each session holds a master descriptor here.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);

  std::string dir = make_directory();
  if (!brief && argc == 1) reference_session(dir);
  // Given numbers of sessions, no side-by-side runs: they are for a profile.
  MixedRuns mixed = brief             ? MixedRuns{4, 1}
                    : argc == 1         ? MixedRuns{200, 5}
                    : side_by_side_only ? MixedRuns{std::atoi(argv[2]), std::atoi(argv[3])}
                                        : MixedRuns{};
  many_sessions(dir, ladder, std::filesystem::read_symlink("/proc/self/exe"), mixed, against);
  std::filesystem::remove_all(dir);
  return 0;
}
