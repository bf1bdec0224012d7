// The door wrapper's cap on sessions at once, the real wrapper running the
// real program as a BBS runs a door (plain pipes) and as sshd and telnetd run
// it (a pseudo-terminal): a seat per session, a caller over the cap told so
// at once, and a seat that comes free however its session ended.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/support/pty_harness.h"
#include "tests/support/run_directory.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string DOOR = MORVEX_DOOR;
constexpr const char* CREDITS = "Coded by Quenwick [Morvex]";
constexpr const char* BUSY_SCREEN = "\r\nEvery line is busy, try later.\r\n";
constexpr int EX_TEMPFAIL = 75;

class DoorSeats : public RunDirectoryTest {
 protected:
  fs::path spool() const { return dir_ / "spool"; }
  // The settings of these runs: none, so every value is its default. The
  // host's own file is no business of a test's, and a package test on the
  // same machine puts a wrong line in it for a moment, which refused every
  // caller that read it then; here some seventy read it in a few seconds.
  fs::path settings() const {
    const fs::path file = dir_ / "morvex-apply.conf";
    if (!fs::exists(file)) std::ofstream{file};
    return file;
  }

  // A caller on pipes or on a terminal; `cap` empty leaves MORVEX_MAX_SESSIONS
  // unset.
  HarnessOptions caller(const std::string& cap, bool on_pipes = true) const {
    HarnessOptions o;
    o.binary = DOOR;
    o.door_pipes = on_pipes;
    o.environment = {"LC_ALL=C.UTF-8", "TERM=xterm", "PATH=/usr/bin:/bin", "MORVEX_SPOOL=" + spool().string(),
                     "MORVEX_CONFIG=" + settings().string()};
    if (!cap.empty()) o.environment.push_back("MORVEX_MAX_SESSIONS=" + cap);
    return o;
  }
  // A caller whose session runs, up to the first screen.
  std::unique_ptr<PtyHarness> seated(const std::string& cap) const {
    auto session = std::make_unique<PtyHarness>(caller(cap));
    EXPECT_TRUE(session->wait_for_text(CREDITS)) << session->output();
    return session;
  }
  // One more caller, who says nothing: how the wrapper ended (nothing: the
  // program runs, its first screen is up) and what the caller was sent (with
  // the wrapper's standard error, when `with_errors`).
  std::pair<std::optional<ExitStatus>, std::string> one_more(const std::string& cap, bool with_errors = false) const {
    HarnessOptions o = caller(cap);
    if (with_errors) {
      o.binary = "/bin/sh";
      o.arguments = {"-c", "exec \"$0\" 2>&1", DOOR};
    }
    PtyHarness probe(o);
    probe.close_input();
    if (probe.wait_for_text(CREDITS)) return {std::nullopt, probe.output()};
    return {probe.wait_for_exit(), probe.output()};
  }
  std::size_t session_directories() const {
    std::size_t n = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(spool()))
      if (entry.path().filename().string()[0] != '.') ++n;
    return n;
  }
};

// With no setting, 32 sessions at once and no more.
TEST_F(DoorSeats, TheThirtyThirdCallerIsToldEveryLineIsBusyAndLeavesNothing) {
  std::vector<std::unique_ptr<PtyHarness>> sessions;
  for (int i = 0; i < 32; ++i) {
    sessions.push_back(seated(""));
    ASSERT_FALSE(HasFatalFailure());
  }
  ASSERT_EQ(session_directories(), 32u);

  const auto [status, output] = one_more("");
  EXPECT_EQ(status, (ExitStatus{EX_TEMPFAIL, 0}));
  EXPECT_EQ(output, BUSY_SCREEN);
  EXPECT_EQ(session_directories(), 32u) << "the busy caller left a session directory";

  // On a terminal, as over ssh or telnet: the same words, on a line of their own.
  PtyHarness on_terminal(caller("", false));
  EXPECT_TRUE(on_terminal.wait_for_text("Every line is busy, try later.")) << on_terminal.output();
  EXPECT_EQ(on_terminal.wait_for_exit(), (ExitStatus{EX_TEMPFAIL, 0}));
  EXPECT_EQ(on_terminal.output().find('\x1b'), std::string::npos) << on_terminal.output();

  // One session ends as a door's does, at the end of its input: its seat is
  // the next caller's.
  sessions.back()->close_input();
  ASSERT_TRUE(sessions.back()->wait_for_exit().has_value());
  PtyHarness next(caller(""));
  EXPECT_TRUE(next.wait_for_text(CREDITS)) << next.output();
}

// The door is the session: one killed outright gives its seat back at
// once, the kernel dropping its lock, and the next caller gets it.
TEST_F(DoorSeats, ASeatKilledWithItsDoorComesFreeAtOnce) {
  std::unique_ptr<PtyHarness> first = seated("1");
  ASSERT_FALSE(HasFatalFailure());
  first->send_signal(SIGKILL);
  ASSERT_EQ(first->wait_for_exit(), (ExitStatus{-1, SIGKILL}));
  auto [status, output] = one_more("1");
  EXPECT_EQ(status, std::nullopt) << "the seat stayed taken after its door was killed\n" << output;
  EXPECT_NE(output.find(CREDITS), std::string::npos) << output;
}

TEST_F(DoorSeats, ABadCapIsRefusedWithItsNameAndStatus2) {
  for (const char* bad : {"abc", "0", "-3", "010", "10001", "4 ", "1e3"}) {
    SCOPED_TRACE(bad);
    auto [status, output] = one_more(bad, true);
    EXPECT_EQ(status, (ExitStatus{2, 0}));
    EXPECT_EQ(output, std::string("morvex-door: MORVEX_MAX_SESSIONS must be a whole number from 1 to 10000, not '") +
                          bad + "'\n");
  }
  EXPECT_FALSE(fs::exists(spool())) << "a refused setting still reached the spool";
  for (const char* good : {"1", "10000"}) {
    SCOPED_TRACE(good);
    auto [status, output] = one_more(good);
    EXPECT_EQ(status, std::nullopt) << "the program did not run\n" << output;
  }
}

// One address cannot take every line: past its cap (four by default when
// hosted) its next caller is told the lines are busy, and a caller from
// elsewhere still gets in.
TEST_F(DoorSeats, AFifthCallerFromOneAddressIsToldBusyWhileAnotherAddressGetsIn) {
  std::ofstream(dir_ / "settings.conf") << "";
  auto from = [&](const std::string& address) {
    HarnessOptions o = caller("");
    o.environment.push_back("MORVEX_CONFIG=" + (dir_ / "settings.conf").string());
    o.environment.push_back("MORVEX_CALLER_ADDRESS=" + address + " 40000");
    return o;
  };
  std::vector<std::unique_ptr<PtyHarness>> sessions;
  for (int i = 0; i < 4; ++i) {
    sessions.push_back(std::make_unique<PtyHarness>(from("203.0.113.5")));
    ASSERT_TRUE(sessions.back()->wait_for_text(CREDITS)) << sessions.back()->output();
  }
  PtyHarness fifth(from("203.0.113.5"));
  fifth.close_input();
  EXPECT_EQ(fifth.wait_for_exit(), (ExitStatus{EX_TEMPFAIL, 0}));
  EXPECT_EQ(fifth.output(), BUSY_SCREEN);
  PtyHarness elsewhere(from("198.51.100.9"));
  EXPECT_TRUE(elsewhere.wait_for_text(CREDITS)) << elsewhere.output();
}

}  // namespace

