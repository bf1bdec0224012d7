// The caller's address in the door wrapper's log lines, as each recipe knows
// it: sshd's word for an ssh caller, the connection telnetd holds for a
// telnet caller (not a name from the DNS); and the group's on_arrival
// command, which runs on after sshd and telnetd have closed the caller's
// connection. Real servers, real clients, the log read back from a socket
// of the test's own.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <regex>
#include <thread>

#include "tests/hosting/hosting_support.h"
#include "tests/hosting/loopback.h"
#include "tests/hosting/ssh_server.h"
#include "tests/hosting/telnet_caller.h"
#include "tests/hosting/telnetd_session.h"
#include "tests/support/log_socket.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The port a connected socket has on this side: the caller's, as the far
// end sees it.
int local_port_of(int socket) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) return -1;
  return ntohs(address.sin_port);
}

// The session's two lines, which must both name the caller as `caller`
// (a pattern) and say the session ended as `ending` (a pattern).
void expect_caller(LogSocket& log, const std::string& caller, const std::string& ending) {
  const std::vector<LogMessage> lines = log.drain(1500ms);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(lines[0].text, std::regex("session \\S+ started: " + caller))) << lines[0].text;
  EXPECT_TRUE(std::regex_match(lines[1].text, std::regex("session \\S+ ended: " + ending + ", " + caller + "; .*")))
      << lines[1].text;
}

TEST(CallerLog, ATelnetCallerIsNamedByTheConnectionTelnetdHolds) {
  TempDir dir("morvex-caller-telnet");
  LogSocket log(dir.path() / "log.sock");
  LoopbackListener listener;
  int connection = connect_to_loopback(listener.port());
  ASSERT_GE(connection, 0);
  const int local_port = local_port_of(connection);
  int accepted = listener.accept_within(10'000);
  ASSERT_GE(accepted, 0);
  TelnetdSession telnetd(accepted, dir.path() / "spool", {"MORVEX_LOG_SOCKET=" + log.path().string()});
  TelnetCaller caller(connection, TelnetTerminal{});
  ASSERT_TRUE(caller.wait_for_text(screens::MENU)) << caller.screen().text();
  caller.hang_up();
  ASSERT_TRUE(telnetd.wait_for_exit(10s).has_value());
  expect_caller(log, "caller 127\\.0\\.0\\.1 port " + std::to_string(local_port),
                "hung up, status \\d+, \\d+ s");
}

TEST(CallerLog, AnSshCallerIsNamedAsSshdSaysAndSeesNoLine) {
  TempDir dir("morvex-caller-ssh");
  LogSocket log(dir.path() / "log.sock");
  SshServer server(dir.path(), dir.path() / "spool", {"MORVEX_LOG_SOCKET=" + log.path().string()});
  HarnessOptions options;
  options.binary = "/usr/bin/ssh";
  options.arguments = server.ssh_arguments(dir.path() / "client.log");
  options.arguments.push_back("-tt");
  options.arguments.push_back(server.destination());
  options.environment = ssh_client_environment(dir.path());
  PtyHarness ssh(options);
  ASSERT_TRUE(ssh.wait_for_text(screens::MENU)) << ssh.screen().text() << server.log();
  ssh.type("\x1b");
  ASSERT_TRUE(ssh.wait_for_exit(20s).has_value());
  expect_caller(log, "caller 127\\.0\\.0\\.1 port \\d+", "nothing saved, status 0, \\d+ s");
  EXPECT_EQ(ssh.output().find("morvex-door"), std::string::npos) << ssh.output();
}

// Without a terminal sshd hands standard error to the caller apart from
// standard output: the log must stay off it all the same.
TEST(CallerLog, AnSshCallerWithoutATerminalSeesNoLineEither) {
  TempDir dir("morvex-caller-ssh-t");
  LogSocket log(dir.path() / "log.sock");
  SshServer server(dir.path(), dir.path() / "spool", {"MORVEX_LOG_SOCKET=" + log.path().string()});
  std::vector<std::string> argv = {"/usr/bin/ssh"};
  for (const std::string& a : server.ssh_arguments(dir.path() / "client.log")) argv.push_back(a);
  argv.push_back("-T");
  argv.push_back(server.destination());
  const CommandResult result = run_command(argv, ssh_client_environment(dir.path()), 30s, "\rab\rAnn Other\r");
  ASSERT_TRUE(result.status.has_value());
  EXPECT_NE(result.output.find(screens::CREDITS), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("morvex-door"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("session"), std::string::npos) << result.output;
  expect_caller(log, "caller 127\\.0\\.0\\.1 port \\d+", "hung up, status 1, \\d+ s");
}

// The group's command for each arrival, which takes seconds and then
// leaves a mark: the caller's connection must close long before it.
struct SlowArrival {
  explicit SlowArrival(const fs::path& dir) : done(dir / "arrival-done") {
    write_file(dir / "tell-the-group", "#!/bin/sh\nsleep 4\n: >" + done.string() + "\n");
    fs::permissions(dir / "tell-the-group", fs::perms::owner_all);
    write_file(dir / "settings.conf", "on_arrival = " + (dir / "tell-the-group").string() + "\n");
    environment = {"MORVEX_CONFIG=" + (dir / "settings.conf").string()};
  }
  // Whether the command has run to its end within `timeout`.
  bool ran(std::chrono::milliseconds timeout) const {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!fs::exists(done) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
    return fs::exists(done);
  }
  fs::path done;
  std::vector<std::string> environment;
};

TEST(ArrivalAfterTheCaller, SshClosesTheConnectionWhileTheCommandStillRuns) {
  TempDir dir("morvex-arrival-ssh");
  const SlowArrival arrival(dir.path());
  SshServer server(dir.path(), dir.path() / "spool", arrival.environment);
  HarnessOptions options;
  options.binary = "/usr/bin/ssh";
  options.arguments = server.ssh_arguments(dir.path() / "client.log");
  options.arguments.push_back("-tt");
  options.arguments.push_back(server.destination());
  options.environment = ssh_client_environment(dir.path());
  const WholeApplication application = artist_application("\r");
  PtyHarness ssh(options);
  ASSERT_TRUE(ssh.wait_for_text(screens::MENU)) << ssh.screen().text() << server.log();
  ssh.type(application.start + application.answers);
  ASSERT_TRUE(ssh.wait_for_text(screens::ESSAY)) << ssh.screen().text();
  ssh.type(application.essay);
  ASSERT_TRUE(ssh.wait_for_text(screens::RECEIVED, 40s)) << ssh.screen().text();
  ssh.type(" ");
  ASSERT_TRUE(ssh.wait_until([](const VtermScreen& v) { return v.shows(screens::MENU) && !v.shows(screens::RECEIVED); }));
  const auto left = std::chrono::steady_clock::now();
  ssh.type("\x1b");
  ASSERT_EQ(ssh.wait_for_exit(20s), (ExitStatus{0, 0}));
  const auto closed = std::chrono::steady_clock::now();
  EXPECT_FALSE(fs::exists(arrival.done)) << "the connection stayed open until on_arrival had ended";
  EXPECT_TRUE(arrival.ran(15s)) << "on_arrival never ran to its end";
  report_figure("ssh", "Esc at the menu to the connection closed, on_arrival of 4 s running",
                std::chrono::duration_cast<std::chrono::milliseconds>(closed - left).count(), "ms");
}

TEST(ArrivalAfterTheCaller, TelnetdClosesTheConnectionWhileTheCommandStillRuns) {
  TempDir dir("morvex-arrival-telnet");
  const SlowArrival arrival(dir.path());
  LoopbackListener listener;
  int connection = connect_to_loopback(listener.port());
  ASSERT_GE(connection, 0);
  int accepted = listener.accept_within(10'000);
  ASSERT_GE(accepted, 0);
  TelnetdSession telnetd(accepted, dir.path() / "spool", arrival.environment);
  TelnetCaller caller(connection, TelnetTerminal{});
  const WholeApplication application = artist_application(std::string("\r\0", 2));
  ASSERT_TRUE(caller.wait_for_text(screens::MENU)) << caller.screen().text();
  caller.type(application.start + application.answers);
  ASSERT_TRUE(caller.wait_for_text(screens::ESSAY)) << caller.screen().text();
  caller.type(application.essay);
  ASSERT_TRUE(caller.wait_for_text(screens::RECEIVED, 40s)) << caller.screen().text();
  caller.type(" ");
  ASSERT_TRUE(caller.wait_until([](const VtermScreen& v) { return v.shows(screens::MENU) && !v.shows(screens::RECEIVED); }));
  const auto left = std::chrono::steady_clock::now();
  caller.type("\x1b");
  ASSERT_TRUE(caller.wait_for_close()) << caller.screen().text();
  const auto closed = std::chrono::steady_clock::now();
  EXPECT_FALSE(fs::exists(arrival.done)) << "the connection stayed open until on_arrival had ended";
  EXPECT_TRUE(arrival.ran(15s)) << "on_arrival never ran to its end";
  report_figure("telnet", "Esc at the menu to the connection closed, on_arrival of 4 s running",
                std::chrono::duration_cast<std::chrono::milliseconds>(closed - left).count(), "ms");
}

}  // namespace
