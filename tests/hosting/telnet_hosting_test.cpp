// The program hosted over telnet as the shipped units set it up: telnetd
// handed each connection as inetd or systemd would, running the real door
// wrapper, and a caller with a BBS terminal that takes raw code page 437.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "tests/hosting/hosting_support.h"
#include "tests/hosting/loopback.h"
#include "tests/hosting/telnet_caller.h"
#include "tests/hosting/telnetd_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto CLOSING_TIMEOUT = 40s;
// A telnet terminal's Enter.
const std::string CR_NUL("\r\0", 2);

// The UTF-8 forms of the box and block characters the screens use; none may
// reach a terminal that takes code page 437.
bool holds_utf8_box_drawing(const std::string& bytes) {
  return bytes.find("\xE2\x94") != std::string::npos || bytes.find("\xE2\x95") != std::string::npos ||
         bytes.find("\xE2\x96") != std::string::npos;
}

class TelnetHosting : public ::testing::Test {
 protected:
  // The caller dials, and the connection is handed to telnetd.
  std::unique_ptr<TelnetCaller> dial(TelnetTerminal terminal = {}) {
    dialled_ = Clock::now();
    int connection = connect_to_loopback(listener_.port());
    if (connection < 0) throw std::runtime_error("cannot connect to the test's own listener");
    int accepted = listener_.accept_within(10'000);
    if (accepted < 0) throw std::runtime_error("the connection was not accepted");
    telnetd_ = std::make_unique<TelnetdSession>(accepted, spool_);
    return std::make_unique<TelnetCaller>(connection, terminal);
  }
  long long since_dialling_ms() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - dialled_).count();
  }
  // The session directory, once it holds `file` with `bytes`.
  fs::path session_with(const std::string& file, const std::string& bytes, TelnetCaller& caller) {
    const Clock::time_point deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
      std::vector<fs::path> sessions = session_directories(spool_);
      if (sessions.size() == 1 && read_file(sessions[0] / file) == bytes) return sessions[0];
      caller.wait_until([](const VtermScreen&) { return false; }, 20ms);
    }
    return {};
  }

  TempDir dir_{"morvex-telnet"};
  fs::path spool_ = dir_.path() / "spool";
  LoopbackListener listener_;
  std::unique_ptr<TelnetdSession> telnetd_;
  Clock::time_point dialled_;
};

TEST_F(TelnetHosting, AWholeApplicationFromACodePage437TerminalLeavesItsFile) {
  const WholeApplication application = artist_application(CR_NUL);
  std::unique_ptr<TelnetCaller> caller = dial();
  ASSERT_TRUE(caller->wait_until(shows_anything)) << caller->data();
  const long long first_frame = since_dialling_ms();
  ASSERT_TRUE(caller->wait_for_text(screens::CREDITS)) << caller->screen().text();
  ASSERT_TRUE(caller->wait_for_text(screens::MENU)) << caller->screen().text();
  // telnetd took the 8-bit path and the echo, as a BBS terminal asked. It
  // looks at the terminal's modes only as data passes, so under load it may
  // say so again a moment after the menu has come.
  const auto negotiated = [&](const VtermScreen&) {
    return caller->his_option(telnet::BINARY) && caller->our_option(telnet::BINARY) &&
           caller->his_option(telnet::ECHO) && caller->our_option(telnet::NAWS);
  };
  EXPECT_TRUE(caller->wait_until(negotiated)) << "BINARY " << caller->his_option(telnet::BINARY) << "/"
                                              << caller->our_option(telnet::BINARY) << ", ECHO "
                                              << caller->his_option(telnet::ECHO) << ", NAWS "
                                              << caller->our_option(telnet::NAWS);
  caller->type(application.start);
  ASSERT_TRUE(caller->wait_for_text(screens::FIRST_QUESTION)) << caller->screen().text();
  caller->type(application.answers);
  ASSERT_TRUE(caller->wait_for_text(screens::ESSAY)) << caller->screen().text();
  caller->type(application.essay);
  ASSERT_TRUE(caller->wait_for_text(screens::RECEIVED, CLOSING_TIMEOUT)) << caller->screen().text();
  caller->type(" ");
  ASSERT_TRUE(caller->wait_until([](const VtermScreen& s) { return s.shows(screens::MENU) && !s.shows(screens::RECEIVED); }));
  caller->type("\x1b");
  // The program ends, and with it telnetd, which closes the connection.
  ASSERT_TRUE(caller->wait_for_close()) << caller->screen().text();
  EXPECT_TRUE(caller->screen().shows(screens::FAREWELL)) << caller->screen().text();
  std::optional<ExitStatus> status = telnetd_->wait_for_exit(10s);
  EXPECT_TRUE(status.has_value());

  // Raw code page 437 and nothing else: box drawing as single bytes.
  EXPECT_FALSE(holds_utf8_box_drawing(caller->data()));
  EXPECT_NE(caller->data().find('\xC4'), std::string::npos) << "no CP437 line drawing at all";

  const std::vector<fs::path> sessions = session_directories(spool_);
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_TRUE(is_session_name(sessions[0].filename().string())) << sessions[0];
  EXPECT_EQ(read_file(sessions[0] / application.file_name), application.file);
  EXPECT_TRUE(wait_until_nobody_in(sessions[0], 10s));

  report_figure("telnet", "connect to first frame", first_frame, "ms");
  report_figure("telnet", "program data to the caller, whole application", static_cast<long long>(caller->data().size()), "bytes");
  report_figure("telnet", "bytes received over the connection, whole application", caller->bytes_received(), "bytes");
  report_figure("telnet", "bytes sent over the connection, whole application", caller->bytes_sent(), "bytes");
}

TEST_F(TelnetHosting, ADroppedConnectionKeepsEveryAnswerGiven) {
  const WholeApplication application = artist_application(CR_NUL);
  std::unique_ptr<TelnetCaller> caller = dial();
  ASSERT_TRUE(caller->wait_for_text(screens::MENU)) << caller->screen().text();
  caller->type(application.start);
  ASSERT_TRUE(caller->wait_for_text(screens::FIRST_QUESTION));
  caller->type(application.first_answers);
  const fs::path session = session_with(application.file_name, application.file_after_first_answers, *caller);
  ASSERT_FALSE(session.empty()) << "the answers never reached the file";

  caller->hang_up();
  ASSERT_TRUE(telnetd_->wait_for_exit(10s).has_value()) << "telnetd still runs after the caller has gone";
  EXPECT_TRUE(wait_until_nobody_in(session, 10s)) << "the program still runs after the caller has gone";
  EXPECT_EQ(read_file(session / application.file_name), application.file_after_first_answers);
}

// The caller's window size reaches the program through telnetd: a window
// too small gets the notice, and the screen comes once the window grows.
TEST_F(TelnetHosting, TheCallersWindowSizeReachesTheProgram) {
  std::unique_ptr<TelnetCaller> caller = dial({"ansi", 40, 12, true});
  ASSERT_TRUE(caller->wait_for_text("80x24")) << caller->screen().text();
  EXPECT_FALSE(caller->screen().shows(screens::CREDITS));
  caller->resize(80, 25);
  ASSERT_TRUE(caller->wait_for_text(screens::MENU, 20s)) << caller->screen().text();
  caller->type("\x1b");
  EXPECT_TRUE(caller->wait_for_close());
  EXPECT_TRUE(session_directories(spool_).empty()) << "a session that saved nothing left its directory";
}

// A caller with the stock telnet client in a modern terminal gets the
// program in character mode: the menu, and Esc ends the run with the
// farewell and the connection.
TEST_F(TelnetHosting, TheStockTelnetClientGetsTheMenuAndTheFarewell) {
  HarnessOptions options;
  options.binary = "/usr/bin/inetutils-telnet";
  options.arguments = {"127.0.0.1", std::to_string(listener_.port())};
  options.environment = {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin", "HOME=" + dir_.path().string()};
  PtyHarness client(options);
  int accepted = listener_.accept_within(10'000);
  ASSERT_GE(accepted, 0) << client.screen().text();
  telnetd_ = std::make_unique<TelnetdSession>(accepted, spool_);
  ASSERT_TRUE(client.wait_for_text(screens::MENU, 20s)) << client.screen().text();
  client.type("\x1b");
  ASSERT_TRUE(client.wait_for_text(screens::FAREWELL)) << client.screen().text();
  EXPECT_TRUE(client.wait_for_exit().has_value()) << "the client still runs after the program has ended";
  EXPECT_TRUE(telnetd_->wait_for_exit(10s).has_value());
}

// Milliseconds until the server closes `connection`, whatever it sends
// meanwhile going unanswered; -1 when it is still open at the timeout.
long long ms_until_closed(int connection, Clock::time_point since, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    pollfd ready{connection, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char buffer[512];
    if (recv(connection, buffer, sizeof buffer, 0) <= 0)
      return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
  }
  return -1;
}

// telnetd waits for ever for a caller who does not negotiate; the guard of
// the shipped units closes such a connection once its time is up, and
// leaves alone a session that has started, however idle.
TEST_F(TelnetHosting, AConnectionThatNeverNegotiatesIsClosedWhileAStartedSessionStays) {
  const auto grace = std::chrono::seconds(telnet_guard_seconds());
  std::unique_ptr<TelnetCaller> caller = dial();
  ASSERT_TRUE(caller->wait_for_text(screens::MENU)) << caller->screen().text();

  struct Mute {
    const char* what;
    std::string sends;  // before falling silent
    int connection = -1;
    std::unique_ptr<TelnetdSession> telnetd;
    Clock::time_point dialled;
  };
  using namespace telnet;
  Mute mutes[] = {
      {"a caller who sends nothing", "", -1, nullptr, {}},
      // The opening a BBS terminal sends; telnetd's own questions then go
      // unanswered.
      {"a caller who stops half way", {static_cast<char>(IAC), static_cast<char>(WILL), static_cast<char>(BINARY),
                                       static_cast<char>(IAC), static_cast<char>(DO), static_cast<char>(BINARY)},
       -1, nullptr, {}},
  };
  for (Mute& m : mutes) {
    m.dialled = Clock::now();
    m.connection = connect_to_loopback(listener_.port());
    ASSERT_GE(m.connection, 0);
    ASSERT_EQ(send(m.connection, m.sends.data(), m.sends.size(), MSG_NOSIGNAL), static_cast<ssize_t>(m.sends.size()));
    int accepted = listener_.accept_within(10'000);
    ASSERT_GE(accepted, 0);
    m.telnetd = std::make_unique<TelnetdSession>(accepted, spool_);
  }
  for (Mute& m : mutes) {
    SCOPED_TRACE(m.what);
    const long long kept_open = ms_until_closed(m.connection, m.dialled, grace + 10s);
    close(m.connection);
    ASSERT_GE(kept_open, 0) << "still open " << (grace + 10s).count() << " s after dialling";
    EXPECT_GE(kept_open, std::chrono::duration_cast<std::chrono::milliseconds>(grace).count() - 500);
    EXPECT_TRUE(m.telnetd->wait_for_exit(5s).has_value()) << "telnetd outlived its connection";
    report_figure("telnet", std::string("time ") + m.what + " was kept open, guard at " +
                                std::to_string(grace.count()) + " s", kept_open, "ms");
  }
  // Neither ever got the program: the one session directory is the real caller's.
  EXPECT_EQ(session_directories(spool_).size(), 1u);

  // The real caller, idle all that while, is still there and answered.
  ASSERT_FALSE(caller->closed()) << "the guard cut off a session that had started";
  caller->type("\x1b");
  ASSERT_TRUE(caller->wait_for_text(screens::FAREWELL)) << caller->screen().text();
  EXPECT_TRUE(caller->wait_for_close());
}

// What systemd and inetd are given: units systemd reads without a complaint,
// and the same telnetd command line for both.
TEST(TelnetRecipes, TheUnitsAreCleanAndInetdRunsWhatSystemdRuns) {
  TempDir dir("morvex-units");
  for (const char* unit : {"morvex-apply-telnet.socket", "morvex-apply-telnet@.service"})
    fs::copy_file(fs::path(MORVEX_SOURCE_DIR) / "hosting/telnet" / unit, dir.path() / unit);
  // A template is checked as one of its instances.
  fs::copy_file(dir.path() / "morvex-apply-telnet@.service", dir.path() / "morvex-apply-telnet@1.service");
  CommandResult verified = run_command({"/usr/bin/systemd-analyze", "verify",
                                        (dir.path() / "morvex-apply-telnet.socket").string(),
                                        (dir.path() / "morvex-apply-telnet@1.service").string()},
                                       {"PATH=/usr/bin:/bin", "SYSTEMD_LOG_LEVEL=warning"}, 60s);
  ASSERT_TRUE(verified.status.has_value());
  EXPECT_EQ(verified.status->code, 0) << verified.output;
  EXPECT_EQ(verified.output, "");
  EXPECT_EQ(shipped_inetd_command(), shipped_telnetd_command());
}

}  // namespace
