#include "tests/support/pty_harness.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "tests/support/own_settings.h"

namespace {

using Clock = std::chrono::steady_clock;

void fail(const char* what) { throw std::runtime_error(std::string(what) + ": " + std::strerror(errno)); }

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

std::chrono::milliseconds left_until(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

// `stty -g` of the terminal `path`, by the real stty.
std::string stty_settings(const std::string& path) {
  std::string command = "stty -g -F " + path + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  pclose(pipe);
  return out;
}

}  // namespace

PtyHarness::PtyHarness(HarnessOptions options)
    : options_(std::move(options)),
      screen_(std::make_unique<VtermScreen>(options_.door_pipes ? SCREEN_ROWS : options_.rows,
                                            options_.door_pipes ? SCREEN_COLUMNS : options_.columns)) {
  if (options_.door_pipes) {
    int to_child[2], from_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) fail("pipe");
    if (options_.output_pipe_capacity > 0) fcntl(from_child[0], F_SETPIPE_SZ, options_.output_pipe_capacity);
    start_child(to_child[0], from_child[1], -1);
    close(to_child[0]);
    close(from_child[1]);
    input_fd_ = to_child[1];
    output_fd_ = from_child[0];
    set_nonblocking(output_fd_);
    set_nonblocking(input_fd_);
    return;
  }
  winsize size{};
  size.ws_col = static_cast<unsigned short>(options_.columns);
  size.ws_row = static_cast<unsigned short>(options_.rows);
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) fail("openpty");
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  slave_path_ = ttyname(slave) != nullptr ? ttyname(slave) : "";
  settings_before_ = stty_settings(slave_path_);
  output_fd_ = input_fd_ = master;
  slave_fd_ = slave;
  if (options_.keys_on_pipe) {
    int to_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0) fail("pipe");
    start_child(to_child[0], slave, master);
    close(to_child[0]);
    input_fd_ = to_child[1];
    set_nonblocking(input_fd_);
  } else {
    start_child(slave, slave, master);
  }
  set_nonblocking(master);
}

void PtyHarness::start_child(int child_input, int child_output, int extra_fd_to_close) {
  // Everything the child needs is built before fork: after it, only
  // async-signal-safe calls.
  std::vector<char*> argv = {options_.binary.data()};
  for (std::string& argument : options_.arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // Whatever the test gave, never the host's settings or spool.
  options_.environment = with_own_settings(std::move(options_.environment));
  std::vector<char*> envp;
  for (std::string& entry : options_.environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const char* directory = options_.working_directory.empty() ? nullptr : options_.working_directory.c_str();
  bool on_terminal = !options_.door_pipes;

  pid_ = fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    setsid();
    if (on_terminal) ioctl(child_output, TIOCSCTTY, 0);
    dup2(child_input, STDIN_FILENO);
    dup2(child_output, STDOUT_FILENO);
    // Standard error stays the test's, so that sanitizer reports show there.
    if (extra_fd_to_close >= 0) close(extra_fd_to_close);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    if (directory != nullptr && chdir(directory) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

PtyHarness::~PtyHarness() {
  if (!status_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    reap(true);
  }
  for (int fd : {output_fd_, input_fd_ != output_fd_ ? input_fd_ : -1, slave_fd_, pidfd_})
    if (fd >= 0) close(fd);
}

void PtyHarness::reap(bool block) {
  if (status_ || pid_ <= 0) return;
  int raw = 0;
  pid_t got;
  do {
    got = waitpid(pid_, &raw, block ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got != pid_) return;
  if (WIFEXITED(raw)) status_ = ExitStatus{WEXITSTATUS(raw), 0};
  if (WIFSIGNALED(raw)) status_ = ExitStatus{-1, WTERMSIG(raw)};
}

void PtyHarness::drain_output() {
  if (output_fd_ < 0 || !reading_) return;
  char buffer[8192];
  for (;;) {
    ssize_t got = read(output_fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got == 0 && options_.door_pipes) {
      // The end of the pipe: nothing will come any more, and a closed pipe
      // would wake every poll at once.
      close(output_fd_);
      output_fd_ = -1;
      break;
    }
    if (got <= 0) break;  // nothing more now, or EIO from a pty without a slave
    std::string_view bytes(buffer, static_cast<std::size_t>(got));
    output_ += bytes;
    if (options_.cp437_output)
      screen_->feed_cp437(bytes);
    else
      screen_->feed(bytes);
  }
  // A real terminal answers status queries; so does this one.
  std::string replies = screen_->take_replies();
  if (!replies.empty() && options_.answer_queries && input_fd_ >= 0 && !status_) {
    [[maybe_unused]] ssize_t ignored = write(input_fd_, replies.data(), replies.size());
  }
}

void PtyHarness::pump(std::chrono::milliseconds timeout) {
  pollfd fds[2];
  int count = 0;
  if (output_fd_ >= 0 && reading_) fds[count++] = {output_fd_, POLLIN, 0};
  int child_slot = -1;
  if (pidfd_ >= 0 && !status_) {
    child_slot = count;
    fds[count++] = {pidfd_, POLLIN, 0};
  }
  // Without a pidfd (an old kernel) the child's end is looked for every
  // few milliseconds instead.
  int wait_ms = static_cast<int>(timeout.count());
  if (pidfd_ < 0 && wait_ms > 20) wait_ms = 20;
  int ready = count > 0 ? poll(fds, static_cast<nfds_t>(count), wait_ms) : 0;
  if (count == 0 && wait_ms > 0) usleep(static_cast<useconds_t>(wait_ms) * 1000);
  // A pty master whose slave side is all closed reports POLLHUP for good;
  // once the child has gone that is no reason to wake again.
  drain_output();
  if (pidfd_ < 0 || (child_slot >= 0 && ready > 0 && fds[child_slot].revents != 0)) reap(false);
  if (status_) drain_output();
}

bool PtyHarness::wait_until(const std::function<bool(const VtermScreen&)>& done, std::chrono::milliseconds timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    if (done(*screen_)) return true;
    if (status_ || Clock::now() >= deadline) return false;
    // Rounds of at most a few tens of milliseconds, so that a condition that
    // is not about the output (the tty's settings, say) is seen soon too.
    pump(std::min(left_until(deadline), std::chrono::milliseconds(30)));
  }
}

bool PtyHarness::wait_for_output(std::chrono::milliseconds timeout) {
  return wait_until([this](const VtermScreen&) { return !output_.empty(); }, timeout);
}

bool PtyHarness::wait_for_text(std::string_view utf8, std::chrono::milliseconds timeout) {
  return wait_until([utf8](const VtermScreen& screen) { return screen.shows(utf8); }, timeout);
}

std::optional<ExitStatus> PtyHarness::wait_for_exit(std::chrono::milliseconds timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  while (!status_ && Clock::now() < deadline) {
    // The pty master of an exited child may stay readable-at-EOF, which
    // would make poll return at once; the pidfd is what ends this wait.
    if (output_fd_ < 0 || pidfd_ >= 0) {
      pump(left_until(deadline));
    } else {
      pump(std::chrono::milliseconds(20));
    }
  }
  drain_output();
  return status_;
}

bool PtyHarness::running() {
  reap(false);
  return !status_;
}

void PtyHarness::type(std::string_view bytes) {
  while (!bytes.empty() && input_fd_ >= 0) {
    ssize_t written = write(input_fd_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN) return;  // the program is gone
    if (!running()) return;
    // The program is not reading; let it write meanwhile.
    pollfd fds[2] = {{input_fd_, POLLOUT, 0}, {output_fd_, POLLIN, 0}};
    poll(fds, reading_ ? 2 : 1, 100);
    drain_output();
  }
}

void PtyHarness::resize(int columns, int rows) {
  if (options_.door_pipes) return;
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  drain_output();
  // An emulator of no cells is no emulator; the program is told 0x0 all the same.
  if (columns > 0 && rows > 0) screen_->resize(rows, columns);
  ioctl(output_fd_, TIOCSWINSZ, &size);
}

void PtyHarness::send_signal(int signal_number) {
  if (!status_ && pid_ > 0) kill(pid_, signal_number);
}

void PtyHarness::hang_up() {
  drain_output();
  if (input_fd_ >= 0 && input_fd_ != output_fd_) close(input_fd_);
  if (output_fd_ >= 0) close(output_fd_);
  input_fd_ = output_fd_ = -1;
  // The kept slave side would keep the line up on pipes' terms, not on a
  // terminal's: closing the master hangs up regardless, but let it go too.
  if (slave_fd_ >= 0) close(slave_fd_);
  slave_fd_ = -1;
}

void PtyHarness::write_to_terminal(std::string_view bytes) {
  if (slave_fd_ < 0) return;
  [[maybe_unused]] ssize_t ignored = write(slave_fd_, bytes.data(), bytes.size());
}

void PtyHarness::close_input() {
  if (input_fd_ < 0 || input_fd_ == output_fd_) return;
  close(input_fd_);
  input_fd_ = -1;
}

bool PtyHarness::terminal_nonblocking() const {
  return slave_fd_ >= 0 && (fcntl(slave_fd_, F_GETFL) & O_NONBLOCK) != 0;
}

std::string PtyHarness::terminal_settings() const { return slave_path_.empty() ? std::string() : stty_settings(slave_path_); }
