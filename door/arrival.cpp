#include "door/arrival.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "door/door_log.h"

extern char** environ;

namespace {

// What the command gets after a TERM at its limit before the KILL.
constexpr int GRACE_SECONDS = 5;
// Of what a failed command said, this many lines reach the log.
constexpr int LINES_TOLD = 5;

int pidfd_of(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// Waits until `pid` ends or `seconds` pass: true when it ended (reaped into
// `status`).
bool wait_for(pid_t pid, int pidfd, int seconds, int& status) {
  if (pidfd >= 0) {
    pollfd ended{pidfd, POLLIN, 0};
    const std::int64_t until = static_cast<std::int64_t>(std::time(nullptr)) + seconds;
    for (;;) {
      const std::int64_t left = until - static_cast<std::int64_t>(std::time(nullptr));
      int ready = poll(&ended, 1, left > 0 ? static_cast<int>(left * 1000) : 0);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      break;
    }
  }
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  return true;
}

std::vector<std::string> environment_of(const ArrivalWork& work, const ApplicationFacts& facts) {
  const char* path = std::getenv("PATH");
  const char* home = std::getenv("HOME");
  std::vector<std::string> env = {std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin")};
  if (home != nullptr && *home != '\0') env.push_back(std::string("HOME=") + home);
  env.push_back("LANG=C.UTF-8");
  if (!work.spool.empty()) env.push_back("MORVEX_SPOOL=" + work.spool);
  if (!work.config.empty()) env.push_back("MORVEX_CONFIG=" + work.config);
  env.push_back("MORVEX_SESSION=" + work.session.string());
  env.push_back("MORVEX_SESSION_ENDING=" + work.session_ending);
  env.push_back("MORVEX_ROLE=" + facts.role);
  env.push_back("MORVEX_ABBREVIATION=" + facts.abbreviation);
  env.push_back("MORVEX_ENDING=" + facts.ending);
  env.push_back("MORVEX_CUT_SHORT_AT=" + facts.cut_short_at);
  env.push_back("MORVEX_CALLER_ADDRESS=" + work.caller_address);
  env.push_back("MORVEX_NODE=" + work.node);
  return env;
}

// What the command wrote, its first lines.
std::vector<std::string> first_lines(int fd) {
  std::vector<std::string> lines;
  std::string text(4096, '\0');
  ssize_t got = pread(fd, text.data(), text.size(), 0);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  std::size_t at = 0;
  while (at < text.size() && lines.size() < LINES_TOLD) {
    std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// An unnamed file for what the command says: nothing to clean up after.
int output_file() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
  int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = dir + "/morvex-arrival.XXXXXX";
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

bool run_one(const ArrivalWork& work, const ApplicationFacts& facts, DoorLog& log) {
  const std::string about = "on_arrival for " + facts.file.string();
  int output = output_file();
  if (output < 0) {
    log.line(LogLevel::warning, about + ": not run, no temporary file; the application stays in the spool");
    return false;
  }
  const std::string script = work.command + " \"$1\"";
  std::vector<std::string> arguments = {"/bin/sh", "-c", script, "on_arrival", facts.file.string()};
  std::vector<std::string> env = environment_of(work, facts);
  std::vector<char*> argv, envp;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A process group of its own, so that whatever it starts goes with it at
  // the limit; every signal as a new program has it.
  sigset_t none, every;
  sigemptyset(&none);
  sigfillset(&every);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &every);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const std::time_t began = std::time(nullptr);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) {
    log.line(LogLevel::warning, about + ": could not run (" + std::strerror(failed) + "); the application stays in the spool");
    close(output);
    return false;
  }
  const int pidfd = pidfd_of(pid);
  int status = 0;
  if (!wait_for(pid, pidfd, work.timeout_seconds, status)) {
    kill(-pid, SIGTERM);
    if (!wait_for(pid, pidfd, GRACE_SECONDS, status)) kill(-pid, SIGKILL);
    // Whatever of the group is left goes too.
    kill(-pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    log.line(LogLevel::warning, about + ": killed at its time limit of " + std::to_string(work.timeout_seconds) +
                                    " s; the application stays in the spool");
    if (pidfd >= 0) close(pidfd);
    close(output);
    return false;
  }
  if (pidfd >= 0) close(pidfd);
  const long took = static_cast<long>(std::time(nullptr) - began);
  // As a shell counts it: a signal's death is 128 and its number.
  const int result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (result == 0) {
    log.line(LogLevel::info, about + ": done, " + std::to_string(took) + " s");
  } else if (result == 126 || result == 127) {
    log.line(LogLevel::warning,
             about + ": could not run (status " + std::to_string(result) + "); the application stays in the spool");
  } else {
    log.line(LogLevel::warning, about + ": failed with status " + std::to_string(result) + " after " +
                                    std::to_string(took) + " s; the application stays in the spool");
  }
  if (result != 0)
    for (const std::string& said : first_lines(output)) log.line(LogLevel::warning, about + " said: " + said);
  close(output);
  return result == 0;
}

}  // namespace

bool run_arrivals(const ArrivalWork& work, bool tell_stderr) {
  DoorLog log(tell_stderr);
  bool all_well = true;
  for (const ApplicationFacts& facts : work.applications) all_well = run_one(work, facts, log) && all_well;
  return all_well;
}

void start_arrivals(const ArrivalWork& work) {
  if (work.command.empty() || work.applications.empty()) return;
  // Until it has a session of its own the child is in the caller's process
  // group, where a terminal's hang-up would reach it.
  struct sigaction ignore {}, saved {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &saved);
  const pid_t child = fork();
  if (child != 0) {
    sigaction(SIGHUP, &saved, nullptr);
    if (child < 0) DoorLog(false).line(LogLevel::warning, "on_arrival not run for " + work.session.string() +
                                                             ": cannot start a process; the applications stay in the spool");
    return;
  }
  setsid();
  // Nothing of the caller's line, a seat or the BBS's descriptors is held.
  int null = open("/dev/null", O_RDWR);
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    if (null >= 0 && null != fd) dup2(null, fd);
  close_range(3, ~0U, 0);
  if (chdir("/") != 0) _exit(0);
  run_arrivals(work);
  _exit(0);
}
