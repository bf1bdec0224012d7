#include "bench/door_callers.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t FIRST_FRAME_GIVE_UP_NS = 60'000 * MS;
constexpr std::int64_t SESSION_GIVE_UP_NS = 90'000 * MS;
// The short session's Esc, after the first frame: read at the menu.
constexpr std::int64_t ESC_AT_NS = 3000 * MS;

// The sh wrapper of before knows no cap per caller address, and refuses a
// settings file that names one.
bool is_sh_wrapper(const Door& door) {
  std::ifstream in(door.path);
  char head[2] = {};
  in.read(head, 2);
  return head[0] == '#' && head[1] == '!';
}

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

}  // namespace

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
  epoll_ctl(ready_set, EPOLL_CTL_ADD, scratch.log_fd(), &log_interest);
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

// Whether the process the bench started has ended: then its status, and
// its tree's CPU (wait4 gives a process's own use with that of every child
// it waited for).
bool reaped(Caller& c) {
  int raw = 0;
  const pid_t got = wait4(c.pid, &raw, WNOHANG, &c.usage);
  if (got == c.pid) c.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return got != 0;
}

// The log is drained meanwhile: a door whose line cannot go waits for it.
void reap_all(std::vector<Caller>& callers, Scratch& scratch) {
  const std::int64_t deadline = now_ns() + 20'000 * MS;
  std::vector<bool> done(callers.size(), false);
  for (std::size_t left = callers.size(); left > 0;) {
    scratch.drain_log();
    for (std::size_t i = 0; i < callers.size(); ++i) {
      if (done[i] || !reaped(callers[i])) continue;
      done[i] = true;
      --left;
    }
    if (now_ns() > deadline)
      for (std::size_t i = 0; i < callers.size(); ++i)
        if (!done[i]) kill(-callers[i].pid, SIGKILL);
    usleep(1000);
  }
  scratch.drain_log();
}

void hang_up(std::vector<Caller>& callers, Scratch& scratch) {
  for (Caller& c : callers) {
    if (c.fd >= 0) close(c.fd);
    c.fd = -1;
    kill(-c.pid, SIGCONT);
  }
  reap_all(callers, scratch);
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

Scratch::Scratch(const fs::path& parent, const std::string& name)
    : dir_(parent / name), spool_(dir_ / "spool"), log_socket_(dir_ / "log") {
  fs::create_directories(dir_);
  // The system log the doors write to, drained by the run: both doors
  // take MORVEX_LOG_SOCKET, so that neither depends on the host's.
  log_fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", log_socket_.c_str());
  if (bind(log_fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("cannot bind the log socket " + log_socket_.string());
}

Scratch::~Scratch() {
  close(log_fd_);
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

std::vector<std::string> Scratch::environment(const Door& door, int session) const {
  // Seats for every caller of the run.
  const fs::path settings = dir_ / ("settings-" + std::to_string(session) + ".conf");
  std::ofstream out(settings);
  out << "max_sessions = 10000\n";
  // Every telnet and ssh caller comes from 127.0.0.1.
  if (!is_sh_wrapper(door)) out << "max_sessions_per_address = 0\n";
  return {"MORVEX_CONFIG=" + settings.string(), "MORVEX_SPOOL=" + spool_.string(),
          "MORVEX_LOG_SOCKET=" + log_socket_.string()};
}

void Scratch::drain_log() {
  char datagram[2048];
  while (recv(log_fd_, datagram, sizeof datagram, 0) > 0) ++log_lines_;
}


void set_environment(const std::vector<std::string>& settings) {
  for (const std::string& setting : settings) {
    const std::size_t equals = setting.find('=');
    setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
  }
}

Caller start_on_pty(const Door& door, const Scratch& scratch, int session, const SweepPlan& plan,
                    const PtyStart& how) {
  set_environment(scratch.environment(door, session));
  Caller c = watched(plan);
  PtySession pty = start_pty_session({door.path}, scratch.dir().string(), how);
  c.pid = pty.pid;
  c.fd = pty.master;
  c.started_ns = pty.started_ns;
  return c;
}
