// The host's on_arrival command, run by the door wrapper for each application
// a real session of the real program saved: once per file, with its path as
// the only argument and the facts in the environment; never for a session
// that saved nothing; a caller's bytes kept as data; a command that hangs
// killed at its limit, one that fails logged; and the caller's end not
// held up by it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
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

std::string artist_keys() {
  std::string keys;
  std::vector<golden::Answer> answers = golden::common('n', 'n', 'n');
  std::vector<golden::Answer> own = golden::role_answers(1);
  answers.insert(answers.end(), own.begin(), own.end());
  for (const golden::Answer& a : answers) keys += a.keys;
  return keys;
}

double wall_seconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// One call of the command, as it wrote it down: its arguments and the
// environment it had, and when it began (wall clock).
struct Call {
  std::vector<std::string> arguments;
  std::map<std::string, std::string> environment;
  double began = 0;
};

class DoorArrival : public RunDirectoryTest {
 protected:
  void SetUp() override {
    RunDirectoryTest::SetUp();
    log_.emplace(dir_ / "log.sock");
    fs::create_directory(calls_dir());
  }
  void TearDown() override {
    log_.reset();
    RunDirectoryTest::TearDown();
  }

  fs::path spool() const { return dir_ / "spool"; }
  fs::path calls_dir() const { return dir_ / "calls"; }

  // A command that writes its call down, then does `then` (shell text).
  // The settings name it with a quoted path, as a host might.
  void command(const std::string& then = "", const std::string& timeout = "") {
    const fs::path script = dir_ / "tell-the-group";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "began=$(date +%s.%N)\n"
                          << "{ echo \"$began\"; for a; do printf 'arg %s\\n' \"$a\"; done; env; } >"
                          << (calls_dir() / "call.$$").string() << "\n"
                          << then << "\n";
    fs::permissions(script, fs::perms::owner_all);
    std::ofstream(dir_ / "settings.conf") << "on_arrival = '" << script.string() << "'\n";
    timeout_ = timeout;
  }

  HarnessOptions caller() const {
    HarnessOptions o;
    o.binary = DOOR;
    o.door_pipes = true;
    o.cp437_output = true;
    o.environment = {"LC_ALL=C", "TERM=ansi-bbs", "PATH=/usr/bin:/bin", "MORVEX_SPOOL=" + spool().string(),
                     "MORVEX_CONFIG=" + (dir_ / "settings.conf").string(),
                     "MORVEX_LOG_SOCKET=" + log_->path().string()};
    if (!timeout_.empty()) o.environment.push_back("MORVEX_ARRIVAL_TIMEOUT=" + timeout_);
    return o;
  }

  // The calls written down so far, once `count` are there (or the wait is
  // over), oldest first.
  std::vector<Call> calls(std::size_t count, std::chrono::milliseconds wait = 10s) const {
    const auto until = std::chrono::steady_clock::now() + wait;
    std::vector<Call> found;
    for (;;) {
      found.clear();
      for (const fs::directory_entry& entry : fs::directory_iterator(calls_dir())) {
        std::ifstream in(entry.path());
        Call call;
        std::string line;
        if (!std::getline(in, line) || line.empty()) continue;
        call.began = std::stod(line);
        bool done = false;
        while (std::getline(in, line)) {
          if (line.starts_with("arg ")) {
            call.arguments.push_back(line.substr(4));
          } else if (std::size_t eq = line.find('='); eq != std::string::npos) {
            call.environment[line.substr(0, eq)] = line.substr(eq + 1);
            done = done || line.starts_with("PATH=");
          }
        }
        if (done) found.push_back(call);
      }
      if (found.size() >= count || std::chrono::steady_clock::now() >= until) break;
      std::this_thread::sleep_for(20ms);
    }
    std::sort(found.begin(), found.end(), [](const Call& a, const Call& b) { return a.began < b.began; });
    return found;
  }

  // The only session directory in the spool.
  fs::path session() const {
    std::vector<fs::path> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(spool()))
      if (!entry.path().filename().string().starts_with(".")) found.push_back(entry.path());
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? fs::path() : found.front();
  }

  // The log's messages about on_arrival, waited for until `count` came.
  std::vector<LogMessage> arrival_lines(std::size_t count, std::chrono::milliseconds wait = 15s) {
    std::vector<LogMessage> found;
    const auto until = std::chrono::steady_clock::now() + wait;
    while (found.size() < count && std::chrono::steady_clock::now() < until)
      if (std::optional<LogMessage> m = log_->next(100ms); m && m->text.starts_with("on_arrival")) found.push_back(*m);
    return found;
  }

  // A caller who gives the abbreviation and a real name, then drops the line.
  void cut_short(const std::string& abbreviation, const std::string& name) {
    PtyHarness run(caller());
    ASSERT_TRUE(run.wait_for_text(TITLE)) << run.screen().text();
    run.type("\r" + abbreviation + "\r" + name + "\r");
    ASSERT_TRUE(run.wait_for_text(HANDLE_QUESTION)) << run.screen().text();
    run.close_input();
    ASSERT_EQ(run.wait_for_exit(), (ExitStatus{1, 0}));
  }

  std::optional<LogSocket> log_;
  std::string timeout_;
};

// Two applications in one session, the first whole, the second cut short by
// the line dropping: one call for each.
TEST_F(DoorArrival, TheCommandIsCalledOncePerApplicationWithItsPathAndFacts) {
  command();
  PtyHarness run(caller());
  ASSERT_TRUE(run.wait_for_text(TITLE)) << run.screen().text();
  run.type("\rcd\r" + artist_keys());
  ASSERT_TRUE(run.wait_for_text(ESSAY_PROMPT)) << run.screen().text();
  run.type("Let me in.\x1a ");
  ASSERT_TRUE(run.wait_for_text(TITLE, 40s)) << run.screen().text();
  run.type("\rab\rAnn Other\r");
  ASSERT_TRUE(run.wait_for_text(HANDLE_QUESTION)) << run.screen().text();
  run.close_input();
  ASSERT_EQ(run.wait_for_exit(), (ExitStatus{1, 0}));

  const fs::path where = session();
  const std::vector<Call> made = calls(2);
  ASSERT_EQ(made.size(), 2u);
  struct Expected {
    std::string file, ending, cut_short_at;
  };
  const Expected expected[] = {{"ab-art.app", "cut short", "Handle"}, {"cd-art.app", "complete", ""}};
  std::vector<Call> by_file = made;
  std::sort(by_file.begin(), by_file.end(), [](const Call& a, const Call& b) { return a.arguments < b.arguments; });
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(expected[i].file);
    const Call& call = by_file[i];
    EXPECT_EQ(call.arguments, std::vector<std::string>{(where / expected[i].file).string()});
    EXPECT_EQ(call.environment.at("MORVEX_ROLE"), "artist");
    EXPECT_EQ(call.environment.at("MORVEX_ABBREVIATION"), expected[i].file.substr(0, 2));
    EXPECT_EQ(call.environment.at("MORVEX_ENDING"), expected[i].ending);
    EXPECT_EQ(call.environment.at("MORVEX_CUT_SHORT_AT"), expected[i].cut_short_at);
    EXPECT_EQ(call.environment.at("MORVEX_SESSION"), where.string());
    EXPECT_EQ(call.environment.at("MORVEX_SESSION_ENDING"), "hung up");
    EXPECT_EQ(call.environment.at("MORVEX_SPOOL"), spool().string());
    // Nothing of the caller's environment or the terminal's.
    EXPECT_EQ(call.environment.count("TERM"), 0u);
    EXPECT_EQ(call.environment.count("MORVEX_REMOTE"), 0u);
  }
  const std::vector<LogMessage> lines = arrival_lines(2);
  ASSERT_EQ(lines.size(), 2u);
  // How long the command took is the machine's business: a loaded one may
  // take a second over a quick command.
  for (const LogMessage& line : lines) {
    EXPECT_TRUE(std::regex_search(line.text, std::regex(": done, [0-9]+ s$"))) << line.text;
  }
  EXPECT_EQ(calls(3, 1s).size(), 2u) << "called more than once for a file";
}

TEST_F(DoorArrival, ASessionThatSavedNothingCallsNothing) {
  command();
  {
    SCOPED_TRACE("Esc at the menu");
    PtyHarness run(caller());
    ASSERT_TRUE(run.wait_for_text(TITLE)) << run.screen().text();
    run.type("\x1b");
    ASSERT_EQ(run.wait_for_exit(), (ExitStatus{0, 0}));
  }
  {
    SCOPED_TRACE("an application left with Esc in the essay");
    PtyHarness run(caller());
    ASSERT_TRUE(run.wait_for_text(TITLE)) << run.screen().text();
    run.type("\rab\r" + artist_keys());
    ASSERT_TRUE(run.wait_for_text(ESSAY_PROMPT)) << run.screen().text();
    run.type("\x1b");
    ASSERT_TRUE(run.wait_for_text(TITLE)) << run.screen().text();
    run.type("\x1b");
    ASSERT_EQ(run.wait_for_exit(), (ExitStatus{0, 0}));
  }
  EXPECT_TRUE(calls(1, 2s).empty());
  EXPECT_TRUE(arrival_lines(1, 1s).empty());
}

// What a caller types is data: an abbreviation the program makes xx of, and
// a real name made of shell syntax, reach no command line.
TEST_F(DoorArrival, ACallersBytesStayData) {
  command();
  cut_short(";x", "$(touch p);touch p`touch p`");
  ASSERT_FALSE(HasFatalFailure());
  const fs::path where = session();
  const std::vector<Call> made = calls(1);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].arguments, std::vector<std::string>{(where / "xx-art.app").string()});
  EXPECT_EQ(made[0].environment.at("MORVEX_ABBREVIATION"), "xx");
  for (const fs::path& p : {where / "p", fs::path("/p"), dir_ / "p"}) EXPECT_FALSE(fs::exists(p)) << p;
  for (const auto& [name, value] : made[0].environment) EXPECT_EQ(value.find("touch"), std::string::npos) << name;
}

// A command that never ends is killed at the limit, with what it started;
// the application stays.
TEST_F(DoorArrival, ACommandThatHangsIsKilledAtItsLimit) {
  command("sleep 300 & echo $! >" + (dir_ / "child").string() + "; wait", "1");
  cut_short("ab", "Ann Other");
  ASSERT_FALSE(HasFatalFailure());
  const fs::path file = session() / "ab-art.app";
  const std::vector<LogMessage> lines = arrival_lines(1, 20s);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "on_arrival for " + file.string() +
                               ": killed at its time limit of 1 s; the application stays in the spool");
  EXPECT_EQ(lines[0].priority, 3 * 8 + 4);
  std::ifstream in(dir_ / "child");
  std::string pid;
  ASSERT_TRUE(std::getline(in, pid));
  // Gone, or a zombie waiting for whoever reaps orphans here.
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string fields;
  if (std::getline(stat, fields)) {
    EXPECT_NE(fields.find(") Z "), std::string::npos) << fields;
  }
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(DoorArrival, ACommandThatFailsIsLoggedWithWhatItSaid) {
  command("echo 'sendmail: no route to the group' >&2; exit 3");
  cut_short("ab", "Ann Other");
  ASSERT_FALSE(HasFatalFailure());
  const fs::path file = session() / "ab-art.app";
  const std::vector<LogMessage> lines = arrival_lines(2);
  ASSERT_EQ(lines.size(), 2u);
  // Whole seconds of the clock: a command that ends at once may still have
  // crossed from one second into the next.
  const auto after = [&](int seconds) {
    return "on_arrival for " + file.string() + ": failed with status 3 after " + std::to_string(seconds) +
           " s; the application stays in the spool";
  };
  EXPECT_TRUE(lines[0].text == after(0) || lines[0].text == after(1)) << lines[0].text;
  EXPECT_EQ(lines[1].text, "on_arrival for " + file.string() + " said: sendmail: no route to the group");
  EXPECT_TRUE(fs::exists(file));
}

// The caller's end comes as soon as without a command, however long the
// command takes; the command begins right after.
TEST_F(DoorArrival, TheCallersEndIsNotHeldUpByTheCommand) {
  command("sleep 5", "30");
  PtyHarness run(caller());
  ASSERT_TRUE(run.wait_for_text(TITLE)) << run.screen().text();
  run.type("\rab\rAnn Other\r");
  ASSERT_TRUE(run.wait_for_text(HANDLE_QUESTION)) << run.screen().text();
  const auto hung_up = std::chrono::steady_clock::now();
  run.close_input();
  ASSERT_EQ(run.wait_for_exit(), (ExitStatus{1, 0}));
  const double ended = wall_seconds();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - hung_up);
  const std::vector<Call> made = calls(1);
  ASSERT_EQ(made.size(), 1u);
  const double began_after_ms = (made[0].began - ended) * 1000;
  std::printf("FIGURE door: the caller's end %lld ms after the line dropped, on_arrival began %.0f ms after it\n",
              static_cast<long long>(took.count()), began_after_ms);
  EXPECT_LT(took, 1500ms) << "the wrapper waited for the command";
  EXPECT_LT(began_after_ms, 2000);
}

}  // namespace

namespace {

// A door killed outright (SIGKILL, the OOM killer) gives no end line and
// starts no command: the next door to start on the spool gives its session
// both, once, and the one after that nothing more.
TEST_F(DoorArrival, ADoorKilledOutrightHasItsApplicationToldOnceByTheNextDoor) {
  command();
  {
    PtyHarness run(caller());
    ASSERT_TRUE(run.wait_for_text(TITLE)) << run.screen().text();
    run.type("\rab\rAnn Other\r");
    ASSERT_TRUE(run.wait_for_text(HANDLE_QUESTION)) << run.screen().text();
    run.send_signal(SIGKILL);
    ASSERT_EQ(run.wait_for_exit(), (ExitStatus{-1, SIGKILL}));
  }
  const fs::path killed = session();
  EXPECT_TRUE(calls(1, 1s).empty()) << "a killed door ran the command";
  for (int later = 0; later < 2; ++later) {
    PtyHarness next(caller());
    ASSERT_TRUE(next.wait_for_text(TITLE)) << next.screen().text();
    next.type("\x1b");
    ASSERT_EQ(next.wait_for_exit(), (ExitStatus{0, 0}));
  }
  const std::vector<Call> made = calls(1);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].arguments, std::vector<std::string>{(killed / "ab-art.app").string()});
  EXPECT_EQ(made[0].environment.at("MORVEX_SESSION_ENDING"), "ended without word");
  EXPECT_EQ(made[0].environment.at("MORVEX_ENDING"), "cut short");
  EXPECT_EQ(calls(2, 2s).size(), 1u) << "told more than once";

  std::vector<std::string> told;
  for (const LogMessage& m : log_->drain(500ms))
    if (m.text.find("without word") != std::string::npos) told.push_back(m.text);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], "session " + killed.string() + " ended without word: caller unknown; artist ab cut short at Handle");
}

// A sysop's try of the command on an application already in the spool: run
// as the door runs it, waited for, and told.
TEST_F(DoorArrival, TheReaderRunsTheCommandOnASessionAsTheDoorWould) {
  command();
  cut_short("ab", "Ann Other");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(calls(1).size(), 1u);
  HarnessOptions o = caller();
  o.binary = (fs::path(DOOR).parent_path() / "morvex-review").string();
  o.arguments = {"arrival-test", session().filename().string()};
  PtyHarness review(o);
  ASSERT_EQ(review.wait_for_exit(), (ExitStatus{0, 0})) << review.output();
  const std::vector<Call> made = calls(2);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[1].arguments, made[0].arguments);
  EXPECT_EQ(made[1].environment.at("MORVEX_SESSION_ENDING"), "arrival test");
  EXPECT_EQ(made[1].environment.at("MORVEX_ENDING"), "cut short");
}

}  // namespace

