#include "tests/hosting/telnetd_session.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/hosting/hosting_support.h"
#include "tests/support/own_settings.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* INSTALLED_DOOR = "/usr/local/bin/morvex-door";
constexpr const char* INSTALLED_GUARD = "/usr/local/libexec/morvex-apply/morvex-telnet-guard";

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// The first line of `file` that starts with `start`, without it.
std::string line_starting(const fs::path& file, const std::string& start) {
  std::istringstream in(read_file(file));
  for (std::string line; std::getline(in, line);)
    if (line.rfind(start, 0) == 0) return line.substr(start.size());
  throw std::runtime_error(file.string() + " has no line starting " + start);
}

}  // namespace

std::vector<std::string> shipped_telnetd_command() {
  std::string command =
      line_starting(fs::path(MORVEX_SOURCE_DIR) / "hosting/telnet/morvex-apply-telnet@.service", "ExecStart=");
  // The leading "-" is systemd's: a failure of the command is no failure of the unit.
  if (!command.empty() && command[0] == '-') command.erase(0, 1);
  return words(command);
}

std::vector<std::string> shipped_inetd_command() {
  // service socket protocol wait user program argv0 arguments...
  std::vector<std::string> fields = words("telnet" + line_starting(fs::path(MORVEX_SOURCE_DIR) / "hosting/telnet/inetd.conf", "telnet"));
  if (fields.size() < 7) throw std::runtime_error("the inetd line has too few fields");
  std::vector<std::string> command = {fields[5]};
  command.insert(command.end(), fields.begin() + 7, fields.end());
  return command;
}

int telnet_guard_seconds() {
  std::vector<std::string> argv = shipped_telnetd_command();
  // The guard's first argument is the time in seconds; std::stoi throws if it is not a number.
  if (argv.size() < 2 || argv[0] != INSTALLED_GUARD) throw std::runtime_error("the unit's ExecStart no longer starts with the guard");
  return std::stoi(argv[1]);
}

TelnetdSession::TelnetdSession(int accepted_socket, const fs::path& spool, const std::vector<std::string>& door_environment) {
  std::vector<std::string> argv = shipped_telnetd_command();
  if (argv.empty() || argv.front() != INSTALLED_GUARD || argv.back() != INSTALLED_DOOR) {
    close(accepted_socket);
    throw std::runtime_error("the unit's ExecStart no longer runs the door wrapper under the guard");
  }
  argv.front() = std::string(MORVEX_SOURCE_DIR) + "/hosting/telnet/morvex-telnet-guard";
  // telnetd clears the environment of what it runs, so the spool goes on
  // the command line; telnetd splits it into words.
  std::string door = "/usr/bin/env";
  std::vector<std::string> settings = door_environment;
  settings.insert(settings.begin(), "MORVEX_SPOOL=" + spool.string());
  for (const std::string& setting : with_own_settings(settings)) door += " " + setting;
  argv.back() = door + " " + MORVEX_DOOR;
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  char* const env[] = {const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    setsid();
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(accepted_socket, fd);
    if (accepted_socket > STDERR_FILENO) close(accepted_socket);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(pointers[0], pointers.data(), env);
    _exit(127);
  }
  close(accepted_socket);
}

TelnetdSession::~TelnetdSession() {
  if (!status_ && pid_ > 0) {
    // The guard and telnetd: the process group setsid made.
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::optional<ExitStatus> TelnetdSession::wait_for_exit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!status_) {
    int raw = 0;
    // Asked before the deadline is looked at, so a timeout of zero still polls once. A reaped pid
    // must not be waited for again, hence the stored status_.
    if (waitpid(pid_, &raw, WNOHANG) == pid_) {
      status_ = WIFEXITED(raw) ? ExitStatus{WEXITSTATUS(raw), 0} : ExitStatus{-1, WTERMSIG(raw)};
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}
