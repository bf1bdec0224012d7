#include "bench/door_hosts.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/process_tree.h"

namespace fs = std::filesystem;

namespace {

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

}  // namespace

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

SshHost::SshHost(const Door& door, const Scratch& scratch) : dir_(scratch.dir() / "ssh") {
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
SshHost::~SshHost() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

void SshHost::wait_for_sessions(Scratch& scratch) const {
  for (int wait = 0; wait < 20'000 && tree_of(pid_, parents_now()).size() > 1; ++wait) {
    scratch.drain_log();
    usleep(1000);
  }
  scratch.drain_log();
}
Caller SshHost::start_caller(const SweepPlan& plan) const {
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
