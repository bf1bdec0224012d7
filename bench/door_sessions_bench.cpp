// What a caller costs the host under the door, and under another door side
// by side: N sessions at once, each to the first frame of the credits, on
// pseudo-terminals (and under real telnetd and sshd): the processes of each
// session's tree and their PSS; how many sessions one core starts a second;
// and the CPU of a whole short session, its tree's user and system time.
//
//   door_sessions_bench [--short] [--door DOOR] [--against DOOR] [--sessions N]
//
// DOOR is a door program (by default this build's morvex-door); --against
// runs another (the sh wrapper of before, say) beside it in the same run.
// --short, for CI: this build's door alone, a few sessions, pseudo-terminals
// only.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/door_callers.h"
#include "bench/door_hosts.h"
#include "bench/process_tree.h"
#include "bench/pty_session.h"
#include "bench/sessions_core.h"
#include "bench/sweep_plan.h"

namespace fs = std::filesystem;

namespace {

// ------------------------------------------------------------- figures

std::string comm_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// What the callers' trees hold now, over `sessions`.
struct Trees {
  double processes = 0, pss = 0;
};

// The processes and PSS of the callers' trees, now, a session each: the
// trees of `roots` over `sessions`; and each program's part.
Trees print_trees(const char* where, const Door& door, const std::vector<pid_t>& roots, std::size_t sessions) {
  const std::map<pid_t, pid_t> parents = parents_now();
  struct Part {
    long processes = 0, pss = 0, anon = 0;
  };
  std::map<std::string, Part> parts;
  long processes = 0, pss = 0;
  std::size_t most = 0;
  for (pid_t root : roots) {
    std::vector<pid_t> tree = tree_of(root, parents);
    most = std::max(most, tree.size());
    for (pid_t pid : tree) {
      const Pss kib = pss_of(pid);
      Part& part = parts[comm_of(pid)];
      ++part.processes;
      part.pss += kib.total;
      part.anon += kib.anon;
      ++processes;
      pss += kib.total;
    }
  }
  const auto n = static_cast<double>(sessions);
  Trees trees{static_cast<double>(processes) / n, static_cast<double>(pss) / n};
  std::printf("%s, %s: %zu sessions at the first frame: processes per caller %.2f (most %zu), PSS per session %.0f KiB\n",
              where, door.label.c_str(), sessions, trees.processes, most, trees.pss);
  for (const auto& [name, part] : parts)
    std::printf("  %s: %.2f a session, %.0f KiB a session, of it anonymous %.0f KiB\n", name.c_str(),
                static_cast<double>(part.processes) / n, static_cast<double>(part.pss) / n,
                static_cast<double>(part.anon) / n);
  return trees;
}

void print_failures(const std::vector<Caller>& callers, bool whole_sessions) {
  int no_frame = 0, failed = 0;
  for (const Caller& c : callers) {
    no_frame += c.first_frame_ns == 0;
    failed += whole_sessions && c.status != 0;
  }
  if (no_frame > 0) std::printf("  %d of %zu sessions showed no first frame\n", no_frame, callers.size());
  if (failed > 0) std::printf("  %d of %zu sessions did not end with status 0\n", failed, callers.size());
}

// ------------------------------------------------------------- runs

Trees pss_on_ptys(const Door& door, int n, const SweepPlan& plan, const fs::path& parent) {
  Scratch scratch(parent, "pty");
  std::vector<Caller> callers;
  for (int i = 0; i < n; ++i) callers.push_back(start_on_pty(door, scratch, i, plan));
  drive(callers, scratch, Until::first_frames, false, nullptr);
  std::vector<pid_t> roots;
  for (const Caller& c : callers) roots.push_back(c.pid);
  Trees trees = print_trees("pseudo-terminals", door, roots, callers.size());
  print_failures(callers, false);
  hang_up(callers, scratch);
  std::printf("  log lines a session: %.1f\n", static_cast<double>(scratch.log_lines()) / n);
  return trees;
}

Trees pss_under_telnetd(const Door& door, int n, const SweepPlan& plan, const fs::path& parent) {
  Scratch scratch(parent, "telnet");
  int port = 0;
  int listener = loopback_listener(port);
  std::vector<Caller> callers;
  for (int i = 0; i < n; ++i) callers.push_back(start_under_telnetd(door, scratch, i, plan, listener, port));
  close(listener);
  drive(callers, scratch, Until::first_frames, false, nullptr);
  std::vector<pid_t> roots;
  for (const Caller& c : callers) roots.push_back(c.pid);
  Trees trees = print_trees("telnetd (the shipped unit's guard, telnetd -E door)", door, roots, callers.size());
  print_failures(callers, false);
  hang_up(callers, scratch);
  return trees;
}

Trees pss_under_sshd(const Door& door, int n, const SweepPlan& plan, const fs::path& parent) {
  Scratch scratch(parent, "ssh");
  SshHost host(door, scratch);
  std::vector<Caller> callers;
  for (int i = 0; i < n; ++i) callers.push_back(host.start_caller(plan));
  drive(callers, scratch, Until::first_frames, false, nullptr);
  // Each connection's tree under the listener, which all share.
  std::vector<pid_t> roots;
  for (const auto& [pid, parent] : parents_now())
    if (parent == host.pid()) roots.push_back(pid);
  Trees trees = print_trees("sshd (the shipped drop-in, ForceCommand door; the clients not counted)", door, roots,
                            callers.size());
  print_failures(callers, false);
  hang_up(callers, scratch);
  host.wait_for_sessions(scratch);
  return trees;
}

// `n` doors started together on one core, each stopped (SIGSTOP to its
// process group) at its first frame, so that the core does nothing but
// start sessions: how many a second, from the gate's opening to the last
// first frame.
double starts_per_second(const Door& door, int n, const SweepPlan& plan, int core, const fs::path& parent) {
  Scratch scratch(parent, "starts");
  int gate[2];
  if (pipe2(gate, O_CLOEXEC) != 0) std::abort();
  std::vector<Caller> callers;
  for (int i = 0; i < n; ++i) callers.push_back(start_on_pty(door, scratch, i, plan, {core, gate[0], gate[1]}));
  close(gate[0]);
  const std::int64_t released = now_ns();
  close(gate[1]);
  drive(callers, scratch, Until::first_frames, false, [](Caller& c) { kill(-c.pid, SIGSTOP); });
  std::int64_t last = released;
  for (const Caller& c : callers) last = std::max(last, c.first_frame_ns);
  print_failures(callers, false);
  hang_up(callers, scratch);
  return static_cast<double>(n) / (static_cast<double>(last - released) / 1e9);
}

// Whole short sessions of each kind, alternately started together on one
// core: the CPU of each session's tree, from wait4.
std::vector<double> cpu_per_session(const std::vector<Door>& kinds, int each, const SweepPlan& plan, int core,
                                    const fs::path& parent) {
  Scratch scratch(parent, "cpu");
  int gate[2];
  if (pipe2(gate, O_CLOEXEC) != 0) std::abort();
  std::vector<Caller> callers;
  for (int i = 0; i < each * static_cast<int>(kinds.size()); ++i)
    callers.push_back(start_on_pty(kinds[static_cast<std::size_t>(i) % kinds.size()], scratch, i, plan,
                                   {core, gate[0], gate[1]}));
  close(gate[0]);
  close(gate[1]);
  drive(callers, scratch, Until::hang_ups, true, nullptr);
  reap_all(callers, scratch);
  print_failures(callers, true);
  std::vector<double> cpu(kinds.size(), 0.0);
  for (std::size_t i = 0; i < callers.size(); ++i) cpu[i % kinds.size()] += cpu_ms(callers[i].usage) / each;
  return cpu;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Processes started in one whole short session, under strace -f: every
// process of its tree, however short its life, calls exit_group.
void processes_started(const Door& door, const SweepPlan& plan, const fs::path& parent) {
  Scratch scratch(parent, "strace");
  const fs::path trace = scratch.dir() / "trace";
  set_environment(scratch.environment(door, 0));
  Caller c = watched(plan);
  PtySession pty = start_pty_session(
      {"/usr/bin/strace", "-f", "-qq", "-e", "trace=exit_group", "-e", "signal=none", "-o", trace.string(), door.path},
      scratch.dir().string());
  c.pid = pty.pid;
  c.fd = pty.master;
  std::vector<Caller> callers;
  callers.push_back(std::move(c));
  drive(callers, scratch, Until::hang_ups, true, nullptr);
  reap_all(callers, scratch);
  std::ifstream in(trace);
  std::vector<std::string> pids;
  for (std::string line; std::getline(in, line);) pids.push_back(line.substr(0, line.find(' ')));
  std::sort(pids.begin(), pids.end());
  pids.erase(std::unique(pids.begin(), pids.end()), pids.end());
  std::printf("%s: processes started in one whole short session (strace -f): %zu\n", door.label.c_str(), pids.size());
}

}  // namespace

int main(int argc, char** argv) {
  bool brief = false;
  int n = 50;
  std::vector<Door> doors = {{"morvex-door", MORVEX_DOOR}};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--short") {
      brief = true;
    } else if (arg == "--door" && i + 1 < argc) {
      doors[0] = {argv[i + 1], argv[i + 1]};
      ++i;
    } else if (arg == "--against" && i + 1 < argc) {
      doors.push_back({argv[i + 1], argv[i + 1]});
      ++i;
    } else if (arg == "--sessions" && i + 1 < argc) {
      n = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: door_sessions_bench [--short] [--door DOOR] [--against DOOR] [--sessions N]\n");
      return 2;
    }
  }
  if (brief) {
    doors.resize(1);
    n = 4;
  }
  for (const Door& door : doors)
    if (access(door.path.c_str(), X_OK) != 0) {
      std::fprintf(stderr, "door_sessions_bench: %s is no program\n", door.path.c_str());
      return 2;
    }
  // Each caller holds a descriptor or two here.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  // A caller's line closed under a write must not end the bench.
  signal(SIGPIPE, SIG_IGN);
  unsetenv("MORVEX_MAX_SESSIONS");

  char pattern[] = "/tmp/morvex-door-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path parent = pattern;
  const SweepPlan plan = make_sweep_plan();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("# Door sessions\n\n");

  std::vector<Trees> on_ptys, under_telnetd, under_sshd;
  for (const Door& door : doors) on_ptys.push_back(pss_on_ptys(door, n, plan, parent));
  if (!brief) {
    for (const Door& door : doors) under_telnetd.push_back(pss_under_telnetd(door, n, plan, parent));
    for (const Door& door : doors) under_sshd.push_back(pss_under_sshd(door, n, plan, parent));
  }

  const int core = sessions_core();
  const int starts = brief ? 4 : n;
  const int rounds = brief ? 1 : 3;
  std::vector<std::vector<double>> rates(doors.size());
  for (int round = 0; round < rounds; ++round)
    for (std::size_t d = 0; d < doors.size(); ++d)
      rates[d].push_back(starts_per_second(doors[d], starts, plan, core, parent));
  for (std::size_t d = 0; d < doors.size(); ++d)
    std::printf("%s: sessions started a second on core %d, %d at once, to the first frame: %.1f (median of %d)\n",
                doors[d].label.c_str(), core, starts, median(rates[d]), rounds);

  // The program alone beside the doors: what no door at all would cost.
  std::vector<Door> kinds = doors;
  kinds.push_back({"morvex-apply alone", MORVEX_BINARY});
  const int each = brief ? 1 : 20;
  std::vector<std::vector<double>> cpu(kinds.size());
  for (int round = 0; round < rounds; ++round) {
    std::vector<double> run = cpu_per_session(kinds, each, plan, core, parent);
    for (std::size_t k = 0; k < kinds.size(); ++k) cpu[k].push_back(run[k]);
  }
  for (std::size_t k = 0; k < kinds.size(); ++k)
    std::printf("%s: CPU per whole short session (user + system of its tree, %d at once on core %d): %.2f ms "
                "(median of %d)\n",
                kinds[k].label.c_str(), each * static_cast<int>(kinds.size()), core, median(cpu[k]), rounds);
  if (!brief && access("/usr/bin/strace", X_OK) == 0)
    for (const Door& door : doors) processes_started(door, plan, parent);

  // The first door against the second, and against the program alone.
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  const std::size_t alone = kinds.size() - 1;
  std::printf("%s / morvex-apply alone: CPU per session %.3f\n", doors[0].label.c_str(),
              ratio(median(cpu[0]), median(cpu[alone])));
  if (doors.size() > 1) {
    std::printf("%s / %s: processes per caller on ptys %.2f, PSS per session on ptys %.3f", doors[0].label.c_str(),
                doors[1].label.c_str(), ratio(on_ptys[0].processes, on_ptys[1].processes),
                ratio(on_ptys[0].pss, on_ptys[1].pss));
    if (!under_telnetd.empty())
      std::printf(", under telnetd %.3f, under sshd %.3f", ratio(under_telnetd[0].pss, under_telnetd[1].pss),
                  ratio(under_sshd[0].pss, under_sshd[1].pss));
    std::printf(", sessions started a second %.2f, CPU per session %.3f\n", ratio(median(rates[0]), median(rates[1])),
                ratio(median(cpu[0]), median(cpu[1])));
  }

  std::error_code ignored;
  fs::remove_all(parent, ignored);
  return 0;
}
