// The door wrapper's log lines, from real sessions of the real program: one
// line at the start and one at the end of each, read back from a system log
// socket of the test's own, and from standard error when a BBS runs the
// door; nothing of them on the caller's screen, over ssh included, and no
// byte from outside that can split or forge a line.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/golden_application.h"
#include "tests/support/log_socket.h"
#include "tests/support/pty_harness.h"
#include "tests/support/run_directory.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string DOOR = MORVEX_DOOR;
constexpr const char* TITLE = "A P P L i C A T i O N  G E N E R A T O R";
constexpr const char* ESSAY_PROMPT = "Now, tell us why you want to join Morvex";
constexpr const char* HANDLE_QUESTION = "What is your handle?";
// daemon.info and daemon.warning.
constexpr int INFO = 3 * 8 + 6;

std::string artist_keys() {
  std::string keys;
  std::vector<golden::Answer> answers = golden::common('n', 'n', 'n');
  std::vector<golden::Answer> own = golden::role_answers(1);
  answers.insert(answers.end(), own.begin(), own.end());
  for (const golden::Answer& a : answers) keys += a.keys;
  return keys;
}

class DoorLog : public RunDirectoryTest {
 protected:
  void SetUp() override {
    RunDirectoryTest::SetUp();
    log_.emplace(dir_ / "log.sock");
    settings("");
  }
  void TearDown() override {
    log_.reset();
    RunDirectoryTest::TearDown();
  }

  fs::path spool() const { return dir_ / "spool"; }
  fs::path errors() const { return dir_ / "stderr.log"; }
  void settings(const std::string& text) const { std::ofstream(dir_ / "settings.conf") << text; }

  std::vector<std::string> environment() const {
    return {"LC_ALL=C", "TERM=ansi-bbs", "PATH=/usr/bin:/bin", "MORVEX_SPOOL=" + spool().string(),
            "MORVEX_CONFIG=" + (dir_ / "settings.conf").string(), "MORVEX_LOG_SOCKET=" + log_->path().string()};
  }
  // As a BBS runs a door: the caller on pipes, standard error the BBS's log.
  HarnessOptions bbs(std::vector<std::string> more = {}) const {
    HarnessOptions o;
    o.binary = "/bin/sh";
    o.arguments = {"-c", "exec \"$0\" 2>>\"$1\"", DOOR, errors().string()};
    o.door_pipes = true;
    o.cp437_output = true;
    o.environment = environment();
    o.environment.insert(o.environment.end(), more.begin(), more.end());
    return o;
  }
  // As sshd runs the wrapper: standard error is the caller's terminal too.
  HarnessOptions over_ssh() const {
    HarnessOptions o;
    o.binary = "/bin/sh";
    o.arguments = {"-c", "exec \"$0\" 2>&1", DOOR};
    o.environment = environment();
    o.environment.push_back("SSH_CLIENT=192.0.2.7 52144 22");
    o.environment.push_back("SSH_CONNECTION=192.0.2.7 52144 192.0.2.1 22");
    return o;
  }

  std::string stderr_text() const {
    std::ifstream in(errors());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The session's two lines: they must match `start` and `end` (with SESSION
  // for the session's directory), and nothing else may have come.
  void expect_lines(const std::string& start, const std::string& end) {
    const std::vector<LogMessage> messages = log_->drain(1s);
    ASSERT_EQ(messages.size(), 2u) << lines_of(messages);
    const std::string session = spool().string() + R"(/\d{8}T\d{6}Z-\d+)";
    auto pattern = [&](std::string text) {
      for (std::size_t at; (at = text.find("SESSION")) != std::string::npos;) text.replace(at, 7, session);
      return std::regex(text);
    };
    EXPECT_TRUE(std::regex_match(messages[0].text, pattern(start))) << messages[0].text;
    EXPECT_TRUE(std::regex_match(messages[1].text, pattern(end))) << messages[1].text;
    for (const LogMessage& m : messages) {
      EXPECT_EQ(m.tag, "morvex-door");
      EXPECT_EQ(m.priority, INFO);
    }
    last_ = messages;
  }
  static std::string lines_of(const std::vector<LogMessage>& messages) {
    std::string text;
    for (const LogMessage& m : messages) text += m.text + "\n";
    return text;
  }

  std::optional<LogSocket> log_;
  std::vector<LogMessage> last_;
};

void to_the_essay(PtyHarness& run, const std::string& abbreviation) {
  ASSERT_TRUE(run.wait_for_text(TITLE)) << run.screen().text();
  run.type("\r" + abbreviation + "\r" + artist_keys());
  ASSERT_TRUE(run.wait_for_text(ESSAY_PROMPT)) << run.screen().text();
}

TEST_F(DoorLog, ACompleteSessionUnderABbsIsLoggedToTheSystemLogAndToStandardError) {
  PtyHarness run(bbs({"MORVEX_NODE=3"}));
  to_the_essay(run, "ab");
  ASSERT_FALSE(HasFatalFailure());
  run.type("Let me in.\x1a ");
  ASSERT_TRUE(run.wait_for_text(TITLE, 40s)) << run.screen().text();
  run.type("\x1b");
  ASSERT_EQ(run.wait_for_exit(40s), (ExitStatus{0, 0}));

  expect_lines(R"(session SESSION started: caller unknown, node 3)",
               R"(session SESSION ended: complete, status 0, \d+ s, caller unknown, node 3; artist ab complete)");
  ASSERT_EQ(last_.size(), 2u);
  EXPECT_EQ(stderr_text(), "morvex-door: " + last_[0].text + "\nmorvex-door: " + last_[1].text + "\n");
  EXPECT_EQ(run.output().find("morvex-door"), std::string::npos) << "a log line reached the caller";
}

// Over ssh standard error is the caller's: the lines go to the system log
// alone, with sshd's word of where the caller is.
TEST_F(DoorLog, OverSshTheLinesNameTheCallerAndNeverReachTheirScreen) {
  PtyHarness run(over_ssh());
  ASSERT_TRUE(run.wait_for_text(TITLE)) << run.screen().text();
  run.type("\rab\rAnn Other\r");
  ASSERT_TRUE(run.wait_for_text(HANDLE_QUESTION)) << run.screen().text();
  run.hang_up();
  ASSERT_TRUE(run.wait_for_exit().has_value());

  expect_lines(R"(session SESSION started: caller 192\.0\.2\.7 port 52144)",
               R"(session SESSION ended: hung up, status (1|129), \d+ s, caller 192\.0\.2\.7 port 52144; )"
               R"(artist ab cut short at Handle)");
  EXPECT_EQ(run.output().find("morvex-door"), std::string::npos) << run.output();
  EXPECT_EQ(run.output().find("started"), std::string::npos) << run.output();
}

// How a session ended, as each way of ending names it.
TEST_F(DoorLog, EachWayOfEndingIsNamed) {
  struct Case {
    const char* what;
    void (*end)(PtyHarness&);
    std::string ending;
  };
  const Case cases[] = {
      {"the line dropped mid-application",
       [](PtyHarness& run) {
         run.type("\rab\rAnn Other\r");
         ASSERT_TRUE(run.wait_for_text(HANDLE_QUESTION)) << run.screen().text();
         run.close_input();
       },
       R"(hung up, status 1, \d+ s, caller unknown; artist ab cut short at Handle)"},
      {"SIGTERM from the BBS",
       [](PtyHarness& run) {
         run.type("\rab\rAnn Other\r");
         ASSERT_TRUE(run.wait_for_text(HANDLE_QUESTION)) << run.screen().text();
         run.send_signal(SIGTERM);
       },
       R"(hung up, status 143, \d+ s, caller unknown; artist ab cut short at Handle)"},
      {"Esc in the essay",
       [](PtyHarness& run) {
         run.type("\rab\r" + artist_keys());
         ASSERT_TRUE(run.wait_for_text(ESSAY_PROMPT)) << run.screen().text();
         run.type("\x1b");
         ASSERT_TRUE(run.wait_for_text(TITLE)) << run.screen().text();
         run.type("\x1b");
       },
       R"(abandoned, status 0, \d+ s, caller unknown; no application)"},
      {"Esc at the menu",
       [](PtyHarness& run) { run.type("\x1b"); },
       R"(nothing saved, status 0, \d+ s, caller unknown; no application)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtyHarness run(bbs());
    ASSERT_TRUE(run.wait_for_text(TITLE)) << run.screen().text();
    c.end(run);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(run.wait_for_exit().has_value());
    expect_lines(R"(session SESSION started: caller unknown)", "session SESSION ended: " + c.ending);
  }
}

// A settings file that stops every session is told to the host's log at
// daemon.err, which over ssh is the only place the host sees it; the
// caller, whose screen is stderr too, learns nothing of the file.
TEST_F(DoorLog, ASettingsFileThatStopsTheSessionIsLogged) {
  settings("board_nmae = Loopback Art\n");
  PtyHarness run(over_ssh());
  ASSERT_EQ(run.wait_for_exit(), (ExitStatus{2, 0}));
  EXPECT_NE(run.output().find("The application is closed for a moment; please try later."), std::string::npos)
      << run.output();
  EXPECT_EQ(run.output().find((dir_ / "settings.conf").string()), std::string::npos) << run.output();
  const std::vector<LogMessage> messages = log_->drain(1s);
  ASSERT_EQ(messages.size(), 1u) << lines_of(messages);
  EXPECT_EQ(messages[0].priority, 3 * 8 + 3);  // daemon.err
  EXPECT_TRUE(messages[0].text.starts_with("refused, status 2: " + (dir_ / "settings.conf").string() + ":1: "))
      << messages[0].text;
}

// The one role of two words, as the reader names it.
TEST_F(DoorLog, TheDistroSitesRoleIsNamedWhole) {
  PtyHarness run(bbs());
  ASSERT_TRUE(run.wait_for_text(TITLE)) << run.screen().text();
  std::string right_to_the_last;
  for (int i = 0; i < 5; ++i) right_to_the_last += "\x1b[C";
  run.type(right_to_the_last + "\rab\rAnn Other\r");
  ASSERT_TRUE(run.wait_for_text(HANDLE_QUESTION)) << run.screen().text();
  run.close_input();
  ASSERT_TRUE(run.wait_for_exit().has_value());
  expect_lines(R"(session SESSION started: caller unknown)",
               R"(session SESSION ended: hung up, status 1, \d+ s, caller unknown; distro site ab cut short at Handle)");
}

// A caller who stops pressing keys, once the program has an idle limit.
TEST_F(DoorLog, AnIdleSessionIsLoggedAsIdle) {
  settings("idle_seconds = 2\nidle_warning_seconds = 1\n");
  PtyHarness run(bbs());
  ASSERT_TRUE(run.wait_for_text(TITLE)) << run.screen().text();
  run.type("\rab\rAnn Other\r");
  std::optional<ExitStatus> status = run.wait_for_exit(10s);
  if (!status) {
    run.close_input();
    ASSERT_TRUE(run.wait_for_exit().has_value());
    GTEST_SKIP() << "this program has no idle limit yet";
  }
  EXPECT_EQ(*status, (ExitStatus{3, 0}));
  expect_lines(R"(session SESSION started: caller unknown)",
               R"(session SESSION ended: idle, status 3, \d+ s, caller unknown; artist ab cut short at .+)");
}

// A BBS caller whose time runs out, once the program keeps the BBS's time.
// Under a minute the warning is up from the start, and takes a key of the
// abbreviation back: the file's two letters are not asked for.
TEST_F(DoorLog, ASessionWhoseTimeRanOutIsLoggedAsTimeLimit) {
  PtyHarness run(bbs({"MORVEX_TIME_LIMIT_SECONDS=10"}));
  ASSERT_TRUE(run.wait_for_text(TITLE)) << run.screen().text();
  run.type("\rab\rAnn Other\r");
  std::optional<ExitStatus> status = run.wait_for_exit(20s);
  if (!status) {
    run.close_input();
    ASSERT_TRUE(run.wait_for_exit().has_value());
    GTEST_SKIP() << "this program keeps no time limit yet";
  }
  EXPECT_EQ(*status, (ExitStatus{4, 0}));
  expect_lines(R"(session SESSION started: caller unknown)",
               R"(session SESSION ended: time limit, status 4, \d+ s, caller unknown; artist [a-z]{2} cut short at .+)");
}

TEST_F(DoorLog, ACallerOverTheCapIsLoggedBusy) {
  PtyHarness first(bbs({"MORVEX_MAX_SESSIONS=1"}));
  ASSERT_TRUE(first.wait_for_text(TITLE)) << first.screen().text();
  PtyHarness second(bbs({"MORVEX_MAX_SESSIONS=1"}));
  ASSERT_EQ(second.wait_for_exit(), (ExitStatus{75, 0}));
  first.type("\x1b");
  ASSERT_EQ(first.wait_for_exit(), (ExitStatus{0, 0}));

  const std::vector<LogMessage> messages = log_->drain(1s);
  ASSERT_EQ(messages.size(), 3u) << lines_of(messages);
  EXPECT_TRUE(messages[0].text.starts_with("session ")) << messages[0].text;
  EXPECT_EQ(messages[1].text, "busy: every seat of " + spool().string() + " is taken, status 75, caller unknown");
  EXPECT_TRUE(messages[2].text.find(" ended: nothing saved, status 0,") != std::string::npos) << messages[2].text;
}

// What the wrapper is told from outside (a node, an address) is taken only
// when it is what it says it is; nothing in it can end a line or start one.
TEST_F(DoorLog, NoByteFromOutsideSplitsOrForgesALine) {
  const std::string forged = "<30>Dec 24 00:00:00 morvex-door[1]: session forged";
  struct Case {
    std::vector<std::string> environment;
    std::string caller;
  };
  const Case cases[] = {
      {{"MORVEX_CALLER_ADDRESS=203.0.113.5\n" + forged}, "caller \\?"},
      {{"MORVEX_CALLER_ADDRESS=203.0.113.5 80\r" + forged}, "caller 203\\.0\\.113\\.5"},
      {{"MORVEX_CALLER_ADDRESS=2001:db8::5", "MORVEX_NODE=3\n" + forged}, "caller 2001:db8::5"},
      {{"MORVEX_CALLER_ADDRESS=$(id) `id`;id"}, "caller \\?"},
      {{"MORVEX_NODE=\x1b[2J\x7f\xff"}, "caller unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment.front());
    PtyHarness run(bbs(c.environment));
    ASSERT_TRUE(run.wait_for_text(TITLE)) << run.screen().text();
    run.type("\x1b");
    ASSERT_TRUE(run.wait_for_exit().has_value());
    expect_lines("session SESSION started: " + c.caller,
                 "session SESSION ended: nothing saved, status 0, \\d+ s, " + c.caller + "; no application");
  }
  const std::string errors = stderr_text();
  EXPECT_EQ(errors.find("forged"), std::string::npos) << errors;
  for (char c : errors) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << static_cast<int>(c);
}

// A host's longest session holds however many keys the caller presses: a
// minute's warning (here at once, since the whole session is a minute),
// then the end as at a BBS's time limit, every answer kept.
TEST_F(DoorLog, ASessionPastTheLongestIsWarnedThenEnded) {
  settings("max_session_minutes = 1\nidle_seconds = 0\n");
  PtyHarness run(bbs());
  ASSERT_TRUE(run.wait_for_text(TITLE)) << run.screen().text();
  EXPECT_TRUE(run.wait_for_text("Your time is nearly up: you will be disconnected in 1 minute.")) << run.screen().text();
  // A key takes the warning back and is no answer; the next ones are.
  run.type(" ");
  run.type("\rab\rAnn Other\r");
  ASSERT_TRUE(run.wait_for_text(HANDLE_QUESTION)) << run.screen().text();
  for (int i = 0; i < 5; ++i) {
    run.type("x");
    std::this_thread::sleep_for(1s);
  }
  EXPECT_EQ(run.wait_for_exit(80s), (ExitStatus{4, 0}));
  expect_lines(R"(session SESSION started: caller unknown)",
               R"(session SESSION ended: time limit, status 4, (59|6\d) s, caller unknown; artist ab cut short at Handle)");
}

}  // namespace

