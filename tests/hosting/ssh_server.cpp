#include "tests/hosting/ssh_server.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "tests/hosting/hosting_support.h"
#include "tests/hosting/loopback.h"
#include "tests/support/own_settings.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* SSHD = "/usr/sbin/sshd";
constexpr const char* SSH_KEYGEN = "/usr/bin/ssh-keygen";
constexpr const char* INSTALLED_DOOR = "/usr/local/bin/morvex-door";

// ssh-keygen writes the public half beside the private one as `file`.pub, which the constructor
// relies on. It asks before overwriting, so `file` must not exist yet.
void make_key(const fs::path& file) {
  CommandResult made = run_command({SSH_KEYGEN, "-q", "-t", "ed25519", "-N", "", "-C", "", "-f", file.string()},
                                   {"PATH=/usr/bin:/bin"}, std::chrono::seconds(30));
  if (!made.status || made.status->code != 0) throw std::runtime_error("ssh-keygen failed: " + made.output);
}

std::string current_user() {
  // getpwuid points into static storage that a later lookup may overwrite, so the name is copied
  // out at once.
  const passwd* entry = getpwuid(getuid());
  if (entry == nullptr) throw std::runtime_error("the test's user has no name");
  return entry->pw_name;
}

}  // namespace

SshServer::SshServer(const fs::path& directory, const fs::path& spool, const std::vector<std::string>& door_environment)
    : directory_(directory), user_(current_user()) {
  std::string set_env = "SetEnv";
  std::vector<std::string> settings = door_environment;
  settings.insert(settings.begin(), "MORVEX_SPOOL=" + spool.string());
  for (const std::string& setting : with_own_settings(settings)) set_env += " " + setting;
  // sshd's privilege separation wants this empty directory; a machine where
  // sshd has never run may not have it yet. It is no configuration.
  if (!fs::exists("/run/sshd") && mkdir("/run/sshd", 0755) != 0)
    throw std::runtime_error("/run/sshd is missing and cannot be made: " + std::string(std::strerror(errno)));

  make_key(directory_ / "host_key");
  make_key(directory_ / "client_key");
  write_file(directory_ / "authorized_keys", read_file(directory_ / "client_key.pub"));

  // The shipped drop-in, for this user and this build.
  std::string drop_in = read_file(fs::path(MORVEX_SOURCE_DIR) / "hosting/ssh/morvex-apply.conf");
  drop_in = replace_once(drop_in, "Match User apply", "Match User " + user_);
  drop_in = replace_once(drop_in, std::string("ForceCommand ") + INSTALLED_DOOR, std::string("ForceCommand ") + MORVEX_DOOR);
  write_file(directory_ / "morvex-apply.conf", drop_in);

  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = free_loopback_port();
    // As Debian's sshd_config: the drop-ins first, then the server's own
    // settings, with an sftp subsystem that works, so that only the drop-in
    // stands between a caller and it.
    write_file(directory_ / "sshd_config",
               "Include " + (directory_ / "morvex-apply.conf").string() + "\n"
               "ListenAddress 127.0.0.1\n"
               "Port " + std::to_string(port_) + "\n"
               "HostKey " + (directory_ / "host_key").string() + "\n"
               "PidFile " + (directory_ / "sshd.pid").string() + "\n"
               "AuthorizedKeysFile " + (directory_ / "authorized_keys").string() + "\n"
               "StrictModes no\n"
               "UsePAM no\n"
               "KbdInteractiveAuthentication no\n"
               "PermitRootLogin prohibit-password\n"
               + set_env + "\n"
               "Subsystem sftp internal-sftp\n"
               "AllowTcpForwarding yes\n"
               "X11Forwarding yes\n"
               "LogLevel VERBOSE\n");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      std::string log = (directory_ / "sshd.log").string();
      int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      int null = open("/dev/null", O_RDONLY);
      dup2(null, STDIN_FILENO);
      std::string config = (directory_ / "sshd_config").string();
      char* const env[] = {const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
      char* const argv[] = {const_cast<char*>(SSHD), const_cast<char*>("-D"), const_cast<char*>("-e"),
                            const_cast<char*>("-f"), config.data(), nullptr};
      execve(SSHD, argv, env);
      _exit(127);
    }
    for (int wait = 0; wait < 500; ++wait) {
      if (int probe = connect_to_loopback(port_); probe >= 0) {
        close(probe);
        return;
      }
      int raw = 0;
      if (waitpid(pid_, &raw, WNOHANG) == pid_) break;  // it could not listen there
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  throw std::runtime_error("sshd did not start:\n" + log());
}

SshServer::~SshServer() {
  // The pid must be positive: kill with -1 would signal every process this user may signal.
  if (pid_ > 0) {
    // SIGTERM: sshd ends its listener; sessions' own processes are theirs.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::string SshServer::destination() const { return user_ + "@127.0.0.1"; }

std::string SshServer::log() const { return read_file(directory_ / "sshd.log"); }

// The port is left to the callers, as ssh and sftp spell it differently. IdentitiesOnly keeps an
// agent's keys from being offered before the test's own, and BatchMode makes ssh fail where it
// would otherwise prompt.
std::vector<std::string> SshServer::common_client_options() const {
  // No system or user client configuration, no questions asked.
  return {"-F", "/dev/null",
          "-o", "StrictHostKeyChecking=no",
          "-o", "UserKnownHostsFile=" + (directory_ / "known_hosts").string(),
          "-o", "IdentitiesOnly=yes",
          "-o", "BatchMode=yes",
          "-o", "SendEnv=LANG LC_* COLORTERM",
          "-i", (directory_ / "client_key").string()};
}

std::vector<std::string> SshServer::ssh_arguments(const fs::path& client_log) const {
  std::vector<std::string> arguments = common_client_options();
  for (const std::string& a : {std::string("-p"), std::to_string(port_), std::string("-v"), std::string("-E"), client_log.string()})
    arguments.push_back(a);
  return arguments;
}

std::vector<std::string> SshServer::sftp_arguments() const {
  std::vector<std::string> arguments = common_client_options();
  arguments.push_back("-P");
  arguments.push_back(std::to_string(port_));
  return arguments;
}

// LC_ALL and COLORTERM match the SendEnv patterns in common_client_options; TERM needs no pattern,
// since ssh passes it with the terminal request.
std::vector<std::string> ssh_client_environment(const fs::path& home) {
  return {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "COLORTERM=truecolor", "PATH=/usr/bin:/bin", "HOME=" + home.string()};
}
