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
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/process_tree.h"
#include "bench/pty_session.h"
#include "bench/screen_watch.h"
#include "bench/sweep_plan.h"
#include "bench/telnet_line.h"

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t MS = 1'000'000;
constexpr std::int64_t FIRST_FRAME_GIVE_UP_NS = 60'000 * MS;
constexpr std::int64_t SESSION_GIVE_UP_NS = 90'000 * MS;
// The short session: Esc once the credits have begun, read at the menu,
// and the farewell's sweep.
constexpr std::int64_t ESC_AT_NS = 3000 * MS;

struct Door {
  std::string label;
  std::string path;
};

// The sh wrapper of before knows no cap per caller address, and refuses a
// settings file that names one.
bool is_sh_wrapper(const Door& door) {
  std::ifstream in(door.path);
  char head[2] = {};
  in.read(head, 2);
  return head[0] == '#' && head[1] == '!';
}

// One caller as the bench sees them.
struct Caller {
  pid_t pid = -1;  // what the bench started: the door, telnetd's guard or an ssh client
  int fd = -1;     // the pty's master or the telnet socket; -1 once closed
  std::unique_ptr<TelnetLine> telnet;
  std::unique_ptr<ScreenWatch> watch;
  std::unique_ptr<FrameArrivals> arrivals;
  std::int64_t started_ns = 0, first_frame_ns = 0;
  std::string pending;  // keys and telnet answers not yet written
  bool esc_sent = false;
  rusage usage{};
  int status = -1;
};

// The scratch of one run: its directory, spool, settings and log socket.
struct Scratch {
  fs::path dir;
  fs::path spool;
  fs::path log_socket;
  int log_fd = -1;
  long log_lines = 0;

  explicit Scratch(const fs::path& parent, const std::string& name) : dir(parent / name) {
    fs::create_directories(dir);
    spool = dir / "spool";
    log_socket = dir / "log";
    // The system log the doors write to, drained by the run: both doors
    // take MORVEX_LOG_SOCKET, so that neither depends on the host's.
    log_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", log_socket.c_str());
    if (bind(log_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("cannot bind the log socket " + log_socket.string());
  }
  ~Scratch() {
    close(log_fd);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // A settings file of the session's own: seats for every caller of the run.
  fs::path settings(const Door& door, int session) const {
    fs::path file = dir / ("settings-" + std::to_string(session) + ".conf");
    std::ofstream out(file);
    out << "max_sessions = 10000\n";
    // Every telnet and ssh caller comes from 127.0.0.1.
    if (!is_sh_wrapper(door)) out << "max_sessions_per_address = 0\n";
    return file;
  }
  std::vector<std::string> environment(const Door& door, int session) const {
    return {"MORVEX_CONFIG=" + settings(door, session).string(), "MORVEX_SPOOL=" + spool.string(),
            "MORVEX_LOG_SOCKET=" + log_socket.string()};
  }
  void drain_log() {
    char datagram[2048];
    while (recv(log_fd, datagram, sizeof datagram, 0) > 0) ++log_lines;
  }
};

// ------------------------------------------------------------- driving

bool read_caller(Caller& c) {
  char buffer[65536];
  for (;;) {
    ssize_t got = read(c.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return true;
    // 0 from a socket, EIO from a pty whose slave side has gone.
    if (got <= 0) return false;
    std::string_view bytes(buffer, static_cast<std::size_t>(got));
    std::string data;
    if (c.telnet) {
      c.telnet->take(bytes, data, c.pending);
      bytes = data;
    }
    const std::int64_t now = now_ns();
    c.watch->feed(bytes);
    c.arrivals->observe(*c.watch, now);
    if (c.first_frame_ns == 0 && c.arrivals->arrivals().front() >= 0) c.first_frame_ns = now;
  }
}

void write_pending(Caller& c) {
  while (c.fd >= 0 && !c.pending.empty()) {
    ssize_t put = write(c.fd, c.pending.data(), c.pending.size());
    if (put <= 0) return;  // full for now
    c.pending.erase(0, static_cast<std::size_t>(put));
  }
}

enum class Until { first_frames, hang_ups };

// Reads every caller's line, answers telnet, types the short session's Esc
// (with `type_esc`), calls `first_frame` once for each caller on its first
// frame, until every caller has had it (or hung up), or until every one has
// hung up.
void drive(std::vector<Caller>& callers, Scratch& scratch, Until until, bool type_esc,
           const std::function<void(Caller&)>& first_frame) {
  int ready_set = epoll_create1(EPOLL_CLOEXEC);
  for (std::size_t i = 0; i < callers.size(); ++i) {
    epoll_event interest{};
    interest.events = EPOLLIN;
    interest.data.u64 = i;
    epoll_ctl(ready_set, EPOLL_CTL_ADD, callers[i].fd, &interest);
  }
  epoll_event log_interest{};
  log_interest.events = EPOLLIN;
  log_interest.data.u64 = callers.size();
  epoll_ctl(ready_set, EPOLL_CTL_ADD, scratch.log_fd, &log_interest);
  const std::int64_t start = now_ns();
  const std::int64_t give_up = start + (until == Until::first_frames ? FIRST_FRAME_GIVE_UP_NS : SESSION_GIVE_UP_NS);
  std::vector<epoll_event> events(256);
  std::vector<bool> told(callers.size(), false);
  for (;;) {
    bool done = true;
    const std::int64_t now = now_ns();
    for (std::size_t i = 0; i < callers.size(); ++i) {
      Caller& c = callers[i];
      if (c.first_frame_ns != 0 && !told[i]) {
        told[i] = true;
        if (first_frame) first_frame(c);
      }
      if (type_esc && c.first_frame_ns != 0 && !c.esc_sent && now >= c.first_frame_ns + ESC_AT_NS) {
        c.pending += "\x1b";
        c.esc_sent = true;
      }
      write_pending(c);
      if (c.fd >= 0 && (until == Until::hang_ups || c.first_frame_ns == 0)) done = false;
    }
    if (done) break;
    if (now > give_up) {
      std::printf("gave up waiting after %lld s\n", static_cast<long long>((now - start) / 1'000'000'000));
      break;
    }
    int ready = epoll_wait(ready_set, events.data(), static_cast<int>(events.size()), 5);
    for (int k = 0; k < ready; ++k) {
      std::size_t i = events[static_cast<std::size_t>(k)].data.u64;
      if (i == callers.size()) {
        scratch.drain_log();
        continue;
      }
      Caller& c = callers[i];
      if (c.fd >= 0 && !read_caller(c)) {
        close(c.fd);  // and out of the set
        c.fd = -1;
      }
    }
  }
  scratch.drain_log();
  close(ready_set);
}

// The process the bench started is reaped, with its tree's CPU: wait4 gives
// a process's own use with that of every child it waited for.
void reap(Caller& c, std::int64_t deadline) {
  for (;;) {
    int raw = 0;
    pid_t got = wait4(c.pid, &raw, WNOHANG, &c.usage);
    if (got == c.pid) {
      c.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      return;
    }
    if (got < 0) return;
    if (now_ns() > deadline) kill(-c.pid, SIGKILL);
    usleep(2000);
  }
}

// Every caller hangs up: their line closes, and the bench waits for what
// it started to end.
void hang_up(std::vector<Caller>& callers, Scratch& scratch) {
  for (Caller& c : callers) {
    if (c.fd >= 0) close(c.fd);
    c.fd = -1;
    kill(-c.pid, SIGCONT);
  }
  const std::int64_t deadline = now_ns() + 20'000 * MS;
  for (Caller& c : callers) reap(c, deadline);
  scratch.drain_log();
}

double cpu_ms(const rusage& u) {
  return 1000.0 * static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

Caller watched(const SweepPlan& plan) {
  Caller c;
  c.watch = std::make_unique<ScreenWatch>();
  c.arrivals = std::make_unique<FrameArrivals>(plan);
  return c;
}

// ------------------------------------------------------------- starting

// This process's environment, which the doors started next inherit.
void set_environment(const std::vector<std::string>& settings) {
  for (const std::string& setting : settings) {
    const std::size_t equals = setting.find('=');
    setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
  }
}

// A door on a pseudo-terminal of its own, its settings in its environment.
Caller start_on_pty(const Door& door, const Scratch& scratch, int session, const SweepPlan& plan,
                    const PtyStart& how = {}) {
  set_environment(scratch.environment(door, session));
  Caller c = watched(plan);
  PtySession pty = start_pty_session({door.path}, scratch.dir.string(), how);
  c.pid = pty.pid;
  c.fd = pty.master;
  c.started_ns = pty.started_ns;
  return c;
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// The shipped unit's command line: the guard, telnetd and its -E program.
std::vector<std::string> telnetd_command(const std::string& door_command) {
  std::ifstream unit(fs::path(MORVEX_SOURCE_DIR) / "hosting/telnet/morvex-apply-telnet@.service");
  std::string line;
  while (std::getline(unit, line) && line.rfind("ExecStart=", 0) != 0) {
  }
  std::vector<std::string> argv = words(line.substr(line.find('=') + 1));
  if (argv.size() < 3 || argv.back().find("morvex-door") == std::string::npos)
    throw std::runtime_error("the telnet unit's ExecStart no longer ends with the door");
  if (argv[0].front() == '-') argv[0].erase(0, 1);
  argv[0] = std::string(MORVEX_SOURCE_DIR) + "/hosting/telnet/" + fs::path(argv[0]).filename().string();
  argv.back() = door_command;
  return argv;
}

int loopback_listener(int& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd, 512) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("no loopback port");
  port = ntohs(address.sin_port);
  return fd;
}

// telnetd for one connection, as systemd's socket activation starts it:
// the accepted socket on its standard descriptors, the environment cleared
// (the door's settings go through env(1) on its command line, as a host's
// own must). The caller's end is the bench's.
Caller start_under_telnetd(const Door& door, const Scratch& scratch, int session, const SweepPlan& plan,
                           int listener, int port) {
  std::string command = "/usr/bin/env LC_ALL=C.UTF-8";
  for (const std::string& setting : scratch.environment(door, session)) command += " " + setting;
  std::vector<std::string> argv = telnetd_command(command + " " + door.path);
  Caller c = watched(plan);
  c.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (connect(c.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("cannot connect to the bench's own listener");
  int accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  char* const env[] = {const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
  c.started_ns = now_ns();
  c.pid = fork();
  if (c.pid == 0) {
    setsid();
    for (int fd : {0, 1, 2}) dup2(accepted, fd);
    execve(pointers[0], pointers.data(), env);
    _exit(127);
  }
  close(accepted);
  fcntl(c.fd, F_SETFL, fcntl(c.fd, F_GETFL) | O_NONBLOCK);
  c.telnet = std::make_unique<TelnetLine>("xterm-256color");
  c.pending = c.telnet->opening();
  return c;
}

// A real sshd of the run's own on 127.0.0.1, the shipped drop-in applied to
// this user with the door given, its settings by SetEnv (one file for all).
class SshHost {
 public:
  SshHost(const Door& door, const Scratch& scratch) : dir_(scratch.dir / "ssh") {
    fs::create_directories(dir_);
    for (const char* key : {"host_key", "client_key"}) {
      std::string make = "/usr/bin/ssh-keygen -q -t ed25519 -N '' -C '' -f " + (dir_ / key).string();
      if (std::system(make.c_str()) != 0) throw std::runtime_error("ssh-keygen failed");
    }
    fs::copy_file(dir_ / "client_key.pub", dir_ / "authorized_keys");
    std::ifstream shipped(fs::path(MORVEX_SOURCE_DIR) / "hosting/ssh/morvex-apply.conf");
    std::stringstream text;
    text << shipped.rdbuf();
    std::string drop_in = text.str();
    auto replace = [&](const std::string& from, const std::string& to) {
      std::size_t at = drop_in.find(from);
      if (at == std::string::npos) throw std::runtime_error("the ssh drop-in has no " + from);
      drop_in.replace(at, from.size(), to);
    };
    const passwd* user = getpwuid(getuid());
    if (user == nullptr) throw std::runtime_error("this user has no name");
    replace("Match User apply", "Match User " + std::string(user->pw_name));
    replace("ForceCommand /usr/local/bin/morvex-door", "ForceCommand " + door.path);
    std::ofstream(dir_ / "morvex-apply.conf") << drop_in;
    std::string set_env = "SetEnv LC_ALL=C.UTF-8";
    for (const std::string& setting : scratch.environment(door, 0)) set_env += " " + setting;
    int probe = loopback_listener(port_);
    close(probe);
    std::ofstream(dir_ / "sshd_config") << "Include " << (dir_ / "morvex-apply.conf").string() << "\n"
                                        << "ListenAddress 127.0.0.1\nPort " << port_ << "\n"
                                        << "HostKey " << (dir_ / "host_key").string() << "\n"
                                        << "PidFile " << (dir_ / "sshd.pid").string() << "\n"
                                        << "AuthorizedKeysFile " << (dir_ / "authorized_keys").string() << "\n"
                                        << "StrictModes no\nUsePAM no\nKbdInteractiveAuthentication no\n"
                                        << "PermitRootLogin prohibit-password\n"
                                        // Every caller of the run connects at once.
                                        << "MaxStartups 1000\n"
                                        << set_env << "\n";
    if (!fs::exists("/run/sshd")) fs::create_directories("/run/sshd");
    pid_ = fork();
    if (pid_ == 0) {
      int log = open((dir_ / "sshd.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      dup2(log, 1);
      dup2(log, 2);
      std::string config = (dir_ / "sshd_config").string();
      char* const env[] = {const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
      char* const argv[] = {const_cast<char*>("/usr/sbin/sshd"), const_cast<char*>("-D"), const_cast<char*>("-e"),
                            const_cast<char*>("-f"), config.data(), nullptr};
      execve(argv[0], argv, env);
      _exit(127);
    }
    for (int wait = 0; wait < 500; ++wait) {
      int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<std::uint16_t>(port_));
      const bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      close(fd);
      if (up) return;
      usleep(20'000);
    }
    throw std::runtime_error("sshd did not start; see " + (dir_ / "sshd.log").string());
  }
  // Once every session of its own has ended.
  ~SshHost() {
    for (int wait = 0; wait < 1000 && tree_of(pid_, parents_now()).size() > 1; ++wait) usleep(20'000);
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  SshHost(const SshHost&) = delete;
  SshHost& operator=(const SshHost&) = delete;

  pid_t pid() const { return pid_; }
  // `ssh -tt` on a pseudo-terminal of its own, as a caller's terminal.
  Caller start_caller(const SweepPlan& plan) const {
    Caller c = watched(plan);
    PtySession pty = start_pty_session(
        {"/usr/bin/ssh", "-tt", "-F", "/dev/null", "-o", "StrictHostKeyChecking=no", "-o",
         "UserKnownHostsFile=" + (dir_ / "known_hosts").string(), "-o", "IdentitiesOnly=yes", "-o", "BatchMode=yes",
         "-o", "LogLevel=ERROR", "-i", (dir_ / "client_key").string(), "-p", std::to_string(port_), "127.0.0.1"},
        dir_.string());
    c.pid = pty.pid;
    c.fd = pty.master;
    c.started_ns = pty.started_ns;
    return c;
  }

 private:
  fs::path dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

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
  std::printf("  log lines a session: %.1f\n", static_cast<double>(scratch.log_lines) / n);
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
  return trees;
}

// The core the sessions share: the last this process may use, which the
// bench itself then leaves to them.
int sessions_core() {
  cpu_set_t allowed;
  sched_getaffinity(0, sizeof allowed, &allowed);
  int last = -1;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) last = cpu;
  if (CPU_COUNT(&allowed) > 1) {
    CPU_CLR(last, &allowed);
    sched_setaffinity(0, sizeof allowed, &allowed);
  }
  return last;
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
  for (Caller& c : callers) reap(c, now_ns() + 20'000 * MS);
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
  const fs::path trace = scratch.dir / "trace";
  set_environment(scratch.environment(door, 0));
  Caller c = watched(plan);
  PtySession pty = start_pty_session(
      {"/usr/bin/strace", "-f", "-qq", "-e", "trace=exit_group", "-e", "signal=none", "-o", trace.string(), door.path},
      scratch.dir.string());
  c.pid = pty.pid;
  c.fd = pty.master;
  std::vector<Caller> callers;
  callers.push_back(std::move(c));
  drive(callers, scratch, Until::hang_ups, true, nullptr);
  reap(callers[0], now_ns() + 20'000 * MS);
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
