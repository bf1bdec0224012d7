// The real program on pseudo-terminals: its CPU over its wall time through
// the reference session, its start-up and peak memory, and many copies at
// once playing sweeps, all drained by this one process with poll.
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/pty_session.h"
#include "bench/reference_script.h"
#include "screen/delay_settings.h"

namespace {

constexpr std::int64_t MS = 1'000'000;
constexpr std::int64_t GIVE_UP_NS = 180'000 * MS;  // a session that hangs must not hang the benchmark
constexpr int SWEEP_DELAYS = 170;

// A key the script sends at a time after the program's first frame.
struct TimedKeys {
  std::int64_t at_ns;
  std::string bytes;
};

// Drives the sessions until every one has exited: keys when they fall due,
// output drained as it comes. Each session's keys are in time order.
void run_sessions(std::vector<PtySession>& sessions, std::vector<std::vector<TimedKeys>>& keys) {
  std::vector<std::size_t> next(sessions.size(), 0);
  std::int64_t start = now_ns();
  for (;;) {
    std::vector<pollfd> fds;
    std::vector<std::size_t> owner;
    std::int64_t now = now_ns(), wake = now + 1000 * MS;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
      PtySession& s = sessions[i];
      if (s.master < 0) continue;
      while (s.first_output_ns != 0 && next[i] < keys[i].size() && s.first_output_ns + keys[i][next[i]].at_ns <= now)
        s.pending_keys += keys[i][next[i]++].bytes;
      write_pending_keys(s);
      if (s.first_output_ns != 0 && next[i] < keys[i].size())
        wake = std::min(wake, s.first_output_ns + keys[i][next[i]].at_ns);
      short events = POLLIN;
      if (!s.pending_keys.empty()) events |= POLLOUT, wake = std::min(wake, now + 5 * MS);
      fds.push_back({s.master, events, 0});
      owner.push_back(i);
    }
    if (fds.empty()) break;
    if (now - start > GIVE_UP_NS) {
      for (PtySession& s : sessions)
        if (s.master >= 0) kill(s.pid, SIGKILL);
      std::fprintf(stderr, "sessions did not end in time; killed\n");
    }
    int timeout_ms = static_cast<int>(std::max<std::int64_t>(0, (wake - now + MS - 1) / MS));
    poll(fds.data(), fds.size(), timeout_ms);
    for (std::size_t k = 0; k < fds.size(); ++k)
      if (fds[k].revents != 0) drain(sessions[owner[k]]);
  }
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

// N copies play the credits' three sweeps; Esc comes during the third, waits
// for the menu, and ends the run with the farewell's sweep: four sweeps from
// the first frame to the exit.
constexpr std::int64_t ESC_AT_NS = 3000 * MS;
constexpr int SWEEPS_PLAYED = 4;
constexpr int FRAMES_PLAYED = SWEEPS_PLAYED * SWEEP_DELAYS;

// What the platform itself costs: a process that does nothing but wake up
// as often as the sweeps do, on the same deadlines, polling its terminal as
// the program does, and sends one byte to say it has started.
int idle_sleeper() {
  char buffer[256];
  if (write(1, "x", 1) != 1) return 1;
  std::int64_t deadline = now_ns();
  for (int frame = 0; frame < FRAMES_PLAYED; ++frame) {
    deadline += SWEEP_FRAME_MS * MS;
    for (std::int64_t left; (left = deadline - now_ns()) > 0;) {
      pollfd input{0, POLLIN, 0};
      timespec timeout{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
      if (ppoll(&input, 1, &timeout, nullptr) > 0 && read(0, buffer, sizeof buffer) <= 0) return 0;
    }
  }
  return 0;
}

struct ScaleRun {
  const char* label;
  std::vector<std::string> argv;
};

void many_sessions(const std::string& dir, const std::vector<int>& counts, const std::vector<ScaleRun>& runs) {
  const double nominal = FRAMES_PLAYED * SWEEP_FRAME_MS / 1000.0;
  std::printf("## Many sessions at once, each on its own pseudo-terminal\n\n");
  std::printf("Each plays %d sweeps of %d frames of %d ms (nominal %.3f s from launch to exit, start-up included); "
              "%ld cores here. The bare sleeper is no program of ours: it only wakes on the same deadlines, "
              "which is what the platform charges for the wake-ups alone.\n\n",
              SWEEPS_PLAYED, SWEEP_DELAYS, SWEEP_FRAME_MS, nominal, sysconf(_SC_NPROCESSORS_ONLN));
  std::printf("| program | sessions | CPU / session | CPU / wall of a session | sessions per core | wall vs nominal: mean | worst | within 2 %% | start-up median | peak RSS | drainer CPU |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  for (int n : counts) {
    for (const ScaleRun& run : runs) {
      rusage self_before{}, self_after{};
      getrusage(RUSAGE_SELF, &self_before);
      std::vector<PtySession> sessions;
      std::vector<std::vector<TimedKeys>> keys;
      for (int i = 0; i < n; ++i) {
        sessions.push_back(start_pty_session(run.argv, dir));
        keys.push_back({{ESC_AT_NS, "\x1b"}});
      }
      run_sessions(sessions, keys);
      getrusage(RUSAGE_SELF, &self_after);
      double cpu = 0, cpu_share = 0, mean_dev = 0, worst_dev = 0;
      int on_time = 0, failed = 0;
      long rss = 0;
      std::vector<double> startups;
      for (const PtySession& s : sessions) {
        if (s.status != 0) ++failed;
        // From its launch, so its start-up counts against it; the drainer
        // sees first output late while it is still launching the others.
        double wall = seconds(s.hung_up_ns - s.started_ns);
        double dev = (wall - nominal) / nominal;
        cpu += s.cpu_seconds();
        cpu_share += s.cpu_seconds() / seconds(s.hung_up_ns - s.started_ns);
        mean_dev += dev;
        worst_dev = std::max(worst_dev, std::fabs(dev));
        on_time += std::fabs(dev) <= 0.02;
        rss = std::max(rss, s.usage.ru_maxrss);
        startups.push_back(static_cast<double>(s.first_output_ns - s.started_ns) / 1e6);
      }
      std::sort(startups.begin(), startups.end());
      double share = cpu_share / n;
      std::printf("| %s | %d | %.1f ms | %.3f %% | %.0f | %+.2f %% | %.2f %% | %d / %d | %.1f ms | %ld KiB | %.2f s |\n",
                  run.label, n, 1000.0 * cpu / n, 100.0 * share, 1.0 / share, 100.0 * mean_dev / n, 100.0 * worst_dev,
                  on_time, n, startups[startups.size() / 2], rss, cpu_of(self_after) - cpu_of(self_before));
      if (failed > 0) std::printf("\n%d of %d sessions did not exit with status 0\n\n", failed, n);
    }
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--idle-sleeper") return idle_sleeper();
  std::vector<int> counts = {50, 100, 200};
  if (argc > 1) {
    counts.clear();
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  }
  // Each session holds a master descriptor here.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);

  std::string dir = make_directory();
  reference_session(dir);
  std::string self = std::filesystem::read_symlink("/proc/self/exe");
  many_sessions(dir, counts, {{"morvex-apply", {MORVEX_BINARY}}, {"bare sleeper", {self, "--idle-sleeper"}}});
  std::filesystem::remove_all(dir);
  return 0;
}
