// The program hosted over SSH as the shipped drop-in sets it up: a real sshd
// of the test's own, a real ssh client on a pseudo-terminal read through a
// terminal emulator, the real door wrapper and its spool. A caller gets the
// application and nothing else: no command, no forward, no file transfer.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <regex>

#include "tests/hosting/hosting_support.h"
#include "tests/hosting/loopback.h"
#include "tests/hosting/ssh_server.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* SSH = "/usr/bin/ssh";
constexpr const char* SFTP = "/usr/bin/sftp";
constexpr const char* SCP = "/usr/bin/scp";
constexpr const char* SSHD = "/usr/sbin/sshd";
// The closing screens take seconds of sweeps and pauses.
constexpr auto CLOSING_TIMEOUT = 40s;

std::vector<std::string> joined(std::vector<std::string> first, const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The bytes the ssh client counted over the connection, from its log:
// "Transferred: sent N, received M bytes".
std::pair<long long, long long> transferred(const fs::path& client_log) {
  static const std::regex line("Transferred: sent ([0-9]+), received ([0-9]+) bytes");
  std::smatch match;
  const std::string log = read_file(client_log);
  if (!std::regex_search(log, match, line)) return {-1, -1};
  return {std::stoll(match[1]), std::stoll(match[2])};
}

class SshHosting : public ::testing::Test {
 protected:
  void SetUp() override { server_ = std::make_unique<SshServer>(dir_.path(), spool_); }

  // `ssh -tt` on a pseudo-terminal of 80x25, as a caller runs it.
  HarnessOptions caller() const {
    HarnessOptions options;
    options.binary = SSH;
    options.arguments = joined(server_->ssh_arguments(client_log_), {"-tt", server_->destination()});
    options.environment = ssh_client_environment(dir_.path());
    return options;
  }
  // A client run to its end without a terminal: its status and output.
  CommandResult run_ssh(const std::vector<std::string>& options, std::string_view input = {}) const {
    return run_command(joined(joined({SSH}, server_->ssh_arguments(client_log_)), options),
                       ssh_client_environment(dir_.path()), 30s, input);
  }
  std::string context() const { return "sshd:\n" + server_->log() + "\nssh:\n" + read_file(client_log_); }

  TempDir dir_{"morvex-ssh"};
  fs::path spool_ = dir_.path() / "spool";
  fs::path client_log_ = dir_.path() / "ssh-client.log";
  std::unique_ptr<SshServer> server_;
};

TEST_F(SshHosting, AWholeApplicationLeavesItsFileInASessionDirectoryOfTheSpool) {
  const WholeApplication application = artist_application("\r");
  const Clock::time_point connecting = Clock::now();
  PtyHarness ssh(caller());
  ASSERT_TRUE(ssh.wait_until(shows_anything)) << context();
  const auto first_frame = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - connecting);
  ASSERT_TRUE(ssh.wait_for_text(screens::CREDITS)) << ssh.screen().text();
  ASSERT_TRUE(ssh.wait_for_text(screens::MENU));
  ssh.type(application.start);
  ASSERT_TRUE(ssh.wait_for_text(screens::FIRST_QUESTION));
  ssh.type(application.answers);
  ASSERT_TRUE(ssh.wait_for_text(screens::ESSAY)) << ssh.screen().text();
  ssh.type(application.essay);
  ASSERT_TRUE(ssh.wait_for_text(screens::RECEIVED, CLOSING_TIMEOUT)) << ssh.screen().text();
  ssh.type(" ");
  ASSERT_TRUE(ssh.wait_until([](const VtermScreen& s) { return s.shows(screens::MENU) && !s.shows(screens::RECEIVED); }));
  ssh.type("\x1b");
  std::optional<ExitStatus> status = ssh.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << ssh.screen().text();
  // ssh ends with the status of the command it ran: the program's.
  EXPECT_EQ(*status, (ExitStatus{0, 0})) << context();
  EXPECT_TRUE(ssh.screen().shows(screens::FAREWELL)) << ssh.screen().text();

  const std::vector<fs::path> sessions = session_directories(spool_);
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_TRUE(is_session_name(sessions[0].filename().string())) << sessions[0];
  EXPECT_EQ(read_file(sessions[0] / application.file_name), application.file);
  EXPECT_TRUE(wait_until_nobody_in(sessions[0], 10s));

  const auto [sent, received] = transferred(client_log_);
  report_figure("ssh", "connect to first frame", first_frame.count(), "ms");
  report_figure("ssh", "bytes to the caller's terminal, whole application", static_cast<long long>(ssh.output().size()), "bytes");
  report_figure("ssh", "bytes received over the connection, whole application", received, "bytes");
  report_figure("ssh", "bytes sent over the connection, whole application", sent, "bytes");
  EXPECT_GT(received, static_cast<long long>(ssh.output().size()) / 2) << "no byte count in the client's log";
}

// `ssh -T` asks for no terminal: the program writes to a pipe, and the
// caller's own terminal, left cooked by the client, turns every LF into
// CR LF. The menu must still stand as it does with a terminal, row for row.
TEST_F(SshHosting, WithoutATerminalTheCallersCookedTerminalShowsTheScreenAsWithOne) {
  std::string with_terminal;
  {
    PtyHarness ssh(caller());
    ASSERT_TRUE(ssh.wait_for_text(screens::MENU, 20s)) << context();
    with_terminal = ssh.screen().text();
    ssh.hang_up();
  }
  HarnessOptions options = caller();
  std::replace(options.arguments.begin(), options.arguments.end(), std::string("-tt"), std::string("-T"));
  PtyHarness ssh(options);
  EXPECT_TRUE(ssh.wait_until([&](const VtermScreen& screen) { return screen.text() == with_terminal; }, 20s))
      << "with a terminal:\n" << with_terminal << "\nwithout:\n" << ssh.screen().text() << context();
  ssh.hang_up();
}

TEST_F(SshHosting, AClientKilledMidApplicationLeavesEveryAnswerGiven) {
  const WholeApplication application = artist_application("\r");
  PtyHarness ssh(caller());
  ASSERT_TRUE(ssh.wait_for_text(screens::MENU)) << context();
  ssh.type(application.start);
  ASSERT_TRUE(ssh.wait_for_text(screens::FIRST_QUESTION));
  ssh.type(application.first_answers);

  // Every answer is in the file as it is given.
  std::vector<fs::path> sessions;
  const Clock::time_point deadline = Clock::now() + 10s;
  while (Clock::now() < deadline) {
    sessions = session_directories(spool_);
    if (sessions.size() == 1 && read_file(sessions[0] / application.file_name) == application.file_after_first_answers) break;
    ssh.wait_until([](const VtermScreen&) { return false; }, 20ms);
  }
  ASSERT_EQ(sessions.size(), 1u);
  ASSERT_EQ(read_file(sessions[0] / application.file_name), application.file_after_first_answers);

  // The caller's side goes away without a word: sshd sees the connection
  // close and hangs up the session's terminal.
  ssh.send_signal(SIGKILL);
  ASSERT_TRUE(ssh.wait_for_exit().has_value());
  EXPECT_TRUE(wait_until_nobody_in(sessions[0], 10s)) << "the program still runs after the caller has gone";
  EXPECT_EQ(read_file(sessions[0] / application.file_name), application.file_after_first_answers);
}

// What a caller asks for instead of the program, and what must never come
// of it.
TEST_F(SshHosting, ACommandOrAFileTransferGetsOnlyTheProgramOrARefusal) {
  const fs::path marker = dir_.path() / "marker-only-a-shell-could-list";
  write_file(marker, "secret\n");
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    std::string input;
    bool must_fail;     // a refusal: the client fails
    bool runs_program;  // the program runs instead, on plain pipes
  };
  const Case cases[] = {
      {"a command", joined(joined({SSH}, server_->ssh_arguments(client_log_)), {server_->destination(), "id; ls " + dir_.path().string()}), "", false, true},
      {"sftp", joined(joined({SFTP}, server_->sftp_arguments()), {"-b", "-", server_->destination()}),
       "ls " + dir_.path().string() + "\nget " + marker.string() + " " + (dir_.path() / "fetched").string() + "\n", true, false},
      {"scp over its old protocol",
       joined(joined({SCP, "-O"}, server_->sftp_arguments()),
              {server_->destination() + ":" + marker.string(), (dir_.path() / "fetched").string()}), "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandResult result = run_command(c.argv, ssh_client_environment(dir_.path()), 30s, c.input);
    ASSERT_TRUE(result.status.has_value()) << "still running after 30 s";
    EXPECT_EQ(result.output.find("uid="), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find(marker.filename().string()), std::string::npos) << result.output;
    EXPECT_FALSE(fs::exists(dir_.path() / "fetched"));
    if (c.must_fail) {
      EXPECT_NE(result.status->code, 0) << result.output;
    }
    if (c.runs_program) {
      EXPECT_NE(result.output.find(screens::CREDITS), std::string::npos) << result.output;
    }
  }
}

TEST_F(SshHosting, ForwardsAreRefused) {
  // A server the forwards would reach, if sshd let them through.
  LoopbackListener target;
  const std::string to_target = "127.0.0.1:" + std::to_string(target.port());

  CommandResult stdio = run_ssh({"-W", to_target, server_->destination()});
  ASSERT_TRUE(stdio.status.has_value());
  EXPECT_NE(stdio.status->code, 0) << stdio.output;
  CommandResult remote = run_ssh({"-N", "-o", "ExitOnForwardFailure=yes", "-R", "0:" + to_target, server_->destination()});
  ASSERT_TRUE(remote.status.has_value());
  EXPECT_NE(remote.status->code, 0) << remote.output;
  EXPECT_NE(read_file(client_log_).find("remote port forwarding failed"), std::string::npos) << context();
  EXPECT_EQ(target.accept_within(0), -1) << "a forward reached the target";

  // A local forward listens on the caller's side; each connection to it
  // asks sshd for a channel, which must be refused.
  const int local_port = free_loopback_port();
  HarnessOptions forwarder;
  forwarder.binary = SSH;
  forwarder.door_pipes = true;
  forwarder.arguments = joined(server_->ssh_arguments(client_log_),
                               {"-N", "-L", std::to_string(local_port) + ":" + to_target, server_->destination()});
  forwarder.environment = ssh_client_environment(dir_.path());
  PtyHarness ssh(forwarder);
  int connection = -1;
  const Clock::time_point deadline = Clock::now() + 10s;
  while (connection < 0 && Clock::now() < deadline && ssh.running()) {
    connection = connect_to_loopback(local_port);
    if (connection < 0) ssh.wait_until([](const VtermScreen&) { return false; }, 20ms);
  }
  ASSERT_GE(connection, 0) << "the local forward never listened\n" << context();
  [[maybe_unused]] ssize_t ignored = write(connection, "hello\n", 6);
  // The refused channel closes the connection without a byte.
  pollfd closed{connection, POLLIN, 0};
  ASSERT_EQ(poll(&closed, 1, 10'000), 1);
  char byte;
  EXPECT_LE(read(connection, &byte, 1), 0);
  close(connection);
  EXPECT_EQ(target.accept_within(500), -1) << "the local forward reached the target";
  ssh.send_signal(SIGTERM);
  ssh.wait_for_exit();
  EXPECT_NE(read_file(client_log_).find("administratively prohibited"), std::string::npos) << context();
}

// The drop-in as sshd itself reads it, behind Debian's own settings: the
// account apply gets the application and nothing else, and nobody else's
// settings change.
TEST(SshDropIn, SshdReadsItForTheAccountApplyOnly) {
  TempDir dir("morvex-sshd-t");
  CommandResult key = run_command({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (dir.path() / "host_key").string()},
                                  {"PATH=/usr/bin:/bin"}, 30s);
  ASSERT_TRUE(key.status && key.status->code == 0) << key.output;
  write_file(dir.path() / "sshd_config",
             "Include " + std::string(MORVEX_SOURCE_DIR) + "/hosting/ssh/morvex-apply.conf\n"
             "HostKey " + (dir.path() / "host_key").string() + "\n"
             "KbdInteractiveAuthentication no\n"
             "X11Forwarding yes\n"
             "AcceptEnv LANG LC_*\n"
             "Subsystem sftp /usr/lib/openssh/sftp-server\n");
  auto effective = [&](const std::string& user) {
    CommandResult result = run_command({SSHD, "-T", "-f", (dir.path() / "sshd_config").string(), "-C",
                                        "user=" + user + ",host=caller.example,addr=192.0.2.7"},
                                       {"PATH=/usr/bin:/bin"}, 30s);
    EXPECT_TRUE(result.status && result.status->code == 0) << result.output;
    return "\n" + result.output;
  };
  const std::string apply = effective("apply"), other = effective("alice");
  struct Setting {
    const char* for_apply;
    const char* for_others;
  };
  const Setting settings[] = {
      {"forcecommand /usr/local/bin/morvex-door", "forcecommand none"},
      {"permittty yes", "permittty yes"},
      {"passwordauthentication yes", "passwordauthentication yes"},
      {"permitemptypasswords yes", "permitemptypasswords no"},
      {"disableforwarding yes", "disableforwarding no"},
      {"allowtcpforwarding no", "allowtcpforwarding yes"},
      {"allowstreamlocalforwarding no", "allowstreamlocalforwarding yes"},
      {"allowagentforwarding no", "allowagentforwarding yes"},
      {"x11forwarding no", "x11forwarding yes"},
      {"permittunnel no", "permittunnel no"},
      {"gatewayports no", "gatewayports no"},
      {"permitopen none", "permitopen any"},
      {"permitlisten none", "permitlisten any"},
      {"permituserrc no", "permituserrc yes"},
      {"permituserenvironment no", "permituserenvironment no"},
      {"acceptenv LANG\nacceptenv LC_*\nacceptenv COLORTERM\n", "acceptenv LANG\nacceptenv LC_*\n"},
      {"maxsessions 1", "maxsessions 10"},
      {"clientaliveinterval 30", "clientaliveinterval 0"},
  };
  for (const Setting& s : settings) {
    EXPECT_NE(apply.find("\n" + std::string(s.for_apply)), std::string::npos) << "for apply: " << s.for_apply;
    EXPECT_NE(other.find("\n" + std::string(s.for_others)), std::string::npos) << "for others: " << s.for_others;
  }
  EXPECT_EQ(other.find("acceptenv COLORTERM"), std::string::npos);
}

}  // namespace
