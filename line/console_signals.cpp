#include "line/console_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Every signal whose default would end the process ends the run in order
// instead (the terminal given back, the answers on disk); the last three
// are news.
constexpr std::array NOTED = {SIGHUP,  SIGTERM, SIGINT,   SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU,
                              SIGVTALRM, SIGPROF, SIGTRAP, SIGSYS,  SIGIO,   SIGPWR,  SIGSTKFLT,
                              SIGTSTP, SIGCONT, SIGWINCH};
constexpr std::array CRASHING = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// SIGPIPE: a reader gone shows as EPIPE from write, which is a hang-up.
// SIGXFSZ: a file grown past the size limit shows as EFBIG from write,
// which the application file reports to the applicant.
constexpr std::array IGNORED = {SIGPIPE, SIGXFSZ};

// Written by the handlers, read by take(); the pipe's write end only wakes.
// `signal_came` lets take() leave the pipe alone when nothing came, which is
// nearly always: no read for every wake-up of the console.
volatile sig_atomic_t signal_came = 0;
volatile sig_atomic_t terminate_signal = 0;
volatile sig_atomic_t suspend_seen = 0;
volatile sig_atomic_t resume_seen = 0;
volatile sig_atomic_t resize_seen = 0;
int wake_pipe[2] = {-1, -1};

struct SavedAction {
  int signal_number;
  struct sigaction action;
};
// The real-time signals end a process by default too.
constexpr int MAX_REALTIME = 64;
SavedAction saved_actions[NOTED.size() + CRASHING.size() + IGNORED.size() + MAX_REALTIME];
int saved_count = 0;

// The crash handler's copy of what to give back, fixed while all is well.
volatile sig_atomic_t crash_armed = 0;
CrashRestore crash{};
char crash_restore[512];
std::size_t crash_restore_length = 0;

void note_signal(int signal_number) {
  int saved_errno = errno;
  switch (signal_number) {
    case SIGTSTP: suspend_seen = 1; break;
    case SIGCONT: resume_seen = 1; break;
    case SIGWINCH: resize_seen = 1; break;
    default:
      if (terminate_signal == 0) terminate_signal = signal_number;
      break;
  }
  signal_came = 1;
  char byte = static_cast<char>(signal_number);
  // Full pipe: a wake-up is pending already, which is all that is needed.
  [[maybe_unused]] ssize_t ignored = write(wake_pipe[1], &byte, 1);
  errno = saved_errno;
}

void restore_on_crash(int signal_number) {
  if (crash_armed) {
    crash_armed = 0;
    if (crash.output_fd >= 0 && crash_restore_length > 0) {
      [[maybe_unused]] ssize_t ignored = write(crash.output_fd, crash_restore, crash_restore_length);
    }
    for (const CrashRestore::Tty& tty : crash.ttys)
      if (tty.fd >= 0) tcsetattr(tty.fd, TCSANOW, &tty.settings);
    if (crash.output_flags >= 0) fcntl(crash.output_fd, F_SETFL, crash.output_flags);
  }
  // SA_RESETHAND has put the default action back and SA_NODEFER lets the
  // signal through at once: the process ends of it, with its core.
  raise(signal_number);
}

void install(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  SavedAction& saved = saved_actions[saved_count++];
  saved.signal_number = signal_number;
  sigaction(signal_number, &action, &saved.action);
}

}  // namespace

ConsoleSignals::ConsoleSignals() {
  signal_came = 0;
  terminate_signal = 0;
  suspend_seen = 0;
  resume_seen = 0;
  resize_seen = 0;
  if (pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) wake_pipe[0] = wake_pipe[1] = -1;
  saved_count = 0;
  // No SA_RESTART: a signal should cut a wait short, and every wait and
  // write of the console handles EINTR.
  for (int signal_number : NOTED) install(signal_number, note_signal, 0);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX && signal_number - SIGRTMIN < MAX_REALTIME;
       ++signal_number)
    install(signal_number, note_signal, 0);
  for (int signal_number : CRASHING) install(signal_number, restore_on_crash, SA_RESETHAND | SA_NODEFER);
  for (int signal_number : IGNORED) install(signal_number, SIG_IGN, 0);
}

ConsoleSignals::~ConsoleSignals() {
  disarm_crash_restore();
  for (int k = saved_count - 1; k >= 0; --k)
    sigaction(saved_actions[k].signal_number, &saved_actions[k].action, nullptr);
  saved_count = 0;
  for (int& fd : wake_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

int ConsoleSignals::wake_fd() const { return wake_pipe[0]; }

PendingSignals ConsoleSignals::take() {
  PendingSignals pending;
  if (signal_came == 0) {
    pending.terminate = terminate_signal;
    return pending;
  }
  // Cleared before the pipe is drained and the notes read: a signal that
  // comes meanwhile sets it again and is seen now or at the next take().
  signal_came = 0;
  char drain[64];
  while (wake_pipe[0] >= 0 && read(wake_pipe[0], drain, sizeof drain) > 0) {
  }
  pending.terminate = terminate_signal;
  pending.suspend = suspend_seen != 0;
  pending.resumed = resume_seen != 0;
  pending.resized = resize_seen != 0;
  suspend_seen = 0;
  resume_seen = 0;
  resize_seen = 0;
  return pending;
}

void ConsoleSignals::stop_now() {
  // SIGSTOP, not SIGTSTP: it cannot be caught or ignored, so the process
  // surely stops here, and SIGCONT (noted as a resume) lets it go on.
  raise(SIGSTOP);
}

void ConsoleSignals::arm_crash_restore(const CrashRestore& restore, std::string_view restore_bytes) {
  crash_armed = 0;
  crash = restore;
  crash_restore_length = std::min(restore_bytes.size(), sizeof crash_restore);
  std::memcpy(crash_restore, restore_bytes.data(), crash_restore_length);
  crash_armed = 1;
}

void ConsoleSignals::disarm_crash_restore() { crash_armed = 0; }
