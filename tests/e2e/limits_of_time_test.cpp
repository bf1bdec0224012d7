// The run's limits of time in real runs on a terminal, with limits of a few
// seconds: the idle limit at the menu, at a typed question half typed, at a
// yes/no question and in the essay, at 80x25 and 80x24; the warning seen
// with its bell where it hides nothing, taken back by a key that nothing
// else sees, then the end as a hang-up's with every answer on disk; input
// the terminal sends on its own and telnet negotiation never a key; and the
// time limit a BBS gives, warned of and reached, also while the caller has
// stopped reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "screen/console.h"
#include "tests/hosting/loopback.h"
#include "tests/hosting/telnet_caller.h"
#include "tests/support/golden_application.h"
#include "tests/support/own_settings.h"
#include "tests/support/pty_harness.h"
#include "tests/support/run_directory.h"
#include "tests/support/screen_art.h"

namespace {

namespace fs = std::filesystem;
using namespace golden;
using Clock = std::chrono::steady_clock;

constexpr const char* TITLE = "A P P L i C A T i O N  G E N E R A T O R";
constexpr const char* ESSAY_PROMPT = "Now, tell us why you want to join Morvex";
constexpr const char* IDLE_WARNING = "You will be disconnected in 1 second unless you press a key.";
constexpr const char* IDLE_END = "No key for 3 seconds: you have been disconnected. Your answers are kept.";
// The idle limit of these runs: warned after 2 s without a key, ended at 3.
constexpr const char* SETTINGS = "idle_seconds = 3\nidle_warning_seconds = 1\n";
// The credits take seconds of their own before the first key is awaited.
constexpr auto TO_THE_MENU = std::chrono::seconds(20);

const TerminalProfile TRUECOLOR{};

double seconds_since(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

std::string keys_of(const std::vector<Answer>& answers) {
  std::string keys;
  for (const Answer& a : answers) keys += a.keys;
  return keys;
}

// Where the caller walks away, and the key that brings them back: one that,
// taken as an answer, would change what the screen shows.
struct Place {
  const char* name;
  std::string keys;                // from the menu
  std::vector<std::string> shown;  // once there
  std::string take_back;
  std::string file;                // ab-art.app as the run leaves it; "" none
};

std::vector<Answer> artist_answers() {
  std::vector<Answer> answers = common('n', 'n', 'n');
  std::vector<Answer> own = role_answers(1);
  answers.insert(answers.end(), own.begin(), own.end());
  return answers;
}

// The typed common questions up to the first yes/no one, and that one's label.
std::vector<Answer> before_the_first_yes_no() {
  std::vector<Answer> answers = common('n', 'n', 'n');
  const std::vector<FormQuestion>& questions = application_form().common;
  auto yes_no = std::find_if(questions.begin(), questions.end(), [](const FormQuestion& q) { return q.yes_no; });
  answers.resize(static_cast<std::size_t>(yes_no - questions.begin()) + 1);
  return answers;
}

std::vector<Place> places() {
  std::vector<Answer> to_yes_no = before_the_first_yes_no();
  Answer yes_no = to_yes_no.back();
  to_yes_no.pop_back();
  std::vector<Answer> all = artist_answers();
  return {
      {"Menu", "", {TITLE}, "\r", ""},
      {"TypedQuestionHalfTyped",
       "\rab\rAnn\rann",
       {"What is your handle?", "ann"},
       "x",
       on_disk(HEADER + "Real Name           : Ann\nHandle              : ")},
      {"YesNoQuestion", "\rab\r" + keys_of(to_yes_no), {"Are you a SysOp?"}, "y",
       on_disk(HEADER + records(to_yes_no) + yes_no.label)},
      {"Essay", "\rab\r" + keys_of(all) + "art, mostly.", {ESSAY_PROMPT, "art, mostly."}, "z",
       on_disk(HEADER + records(all) + essay_block({"art, mostly."}))},
  };
}

struct IdleCase {
  Place place;
  int rows;
};

void PrintTo(const IdleCase& c, std::ostream* out) { *out << c.place.name << " at 80x" << c.rows; }

// The rows of the terminal that show anything, but for the one that holds
// `except`.
std::vector<std::string> rows_with_text(const std::vector<std::string>& all, const std::string& except = "") {
  std::vector<std::string> rows;
  for (const std::string& row : all)
    if (row.find_first_not_of(' ') != std::string::npos && (except.empty() || row.find(except) == std::string::npos))
      rows.push_back(row);
  return rows;
}

class IdleLimit : public RunDirectoryTest, public ::testing::WithParamInterface<IdleCase> {
 protected:
  // The settings file of these runs, written out.
  fs::path settings_file() const {
    const fs::path config = dir_ / "morvex-apply.conf";
    std::ofstream(config) << SETTINGS;
    return config;
  }
  HarnessOptions limited(int rows) const {
    const fs::path config = settings_file();
    HarnessOptions o = options();
    o.rows = rows;
    o.environment.push_back("COLORTERM=truecolor");
    o.environment.push_back("MORVEX_CONFIG=" + config.string());
    return o;
  }
  std::string picture(const PtyHarness& run) const {
    return terminal_screen_art(run.screen(), TRUECOLOR, 0, run.screen().rows() - 1);
  }
  bool no_application_file() const {
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_))
      if (entry.path().extension() == ".app") return false;
    return true;
  }
};

TEST_P(IdleLimit, WarnsTakesTheWarningBackOnAKeyAndEndsAsAHangUp) {
  const IdleCase& c = GetParam();
  PtyHarness run(limited(c.rows));
  ASSERT_TRUE(run.wait_for_text(TITLE, TO_THE_MENU)) << run.screen().text();
  run.type(c.place.keys);
  ASSERT_TRUE(run.wait_until([&](const VtermScreen& s) {
    return std::all_of(c.place.shown.begin(), c.place.shown.end(), [&](const std::string& t) { return s.shows(t); });
  })) << run.screen().text();
  Clock::time_point last_key = Clock::now();
  // The screen as it stood before the warning came: the last picture that
  // stood still while the program waited for a key. A screen larger than
  // the pty's buffer reaches the emulator in pieces, so the texts above can
  // show before the last of it has arrived; and at 80x24 the warning's own
  // frame moves rows (another one is left out) and comes in pieces too, so
  // the picture just before its text shows may be half of it. The program
  // sends nothing for seconds before the warning, and a frame's pieces
  // follow each other at once.
  constexpr auto STOOD_STILL = std::chrono::milliseconds(500);
  std::string before = picture(run);
  std::vector<std::string> rows_before = run.screen().text_rows();
  std::size_t output_before = run.output().size();
  std::size_t output_seen = output_before;
  Clock::time_point still_since = Clock::now();
  bool taken = false;        // the picture of this still spell
  bool stood_still = false;  // any spell's

  // The warning, with the bell, on a row that showed nothing: all the rest
  // is still on view, at 80x24 too.
  ASSERT_TRUE(run.wait_until([&](const VtermScreen& s) {
    if (run.output().size() != output_seen) {
      output_seen = run.output().size();
      still_since = Clock::now();
      taken = false;
    } else if (!taken && Clock::now() - still_since >= STOOD_STILL) {
      before = picture(run);
      rows_before = s.text_rows();
      output_before = output_seen;
      taken = stood_still = true;
    }
    return s.shows(IDLE_WARNING);
  })) << run.screen().text();
  ASSERT_TRUE(stood_still) << "the warning came before the screen stood still";
  const double warned_after = seconds_since(last_key);
  EXPECT_NE(run.output().find('\a', output_before), std::string::npos) << "no bell";
  EXPECT_EQ(rows_with_text(run.screen().text_rows(), IDLE_WARNING), rows_with_text(rows_before));
  if (c.rows == SCREEN_ROWS) {
    for (int row = 0; row < SCREEN_ROWS; ++row)
      if (run.screen().row_text(row).find(IDLE_WARNING) != std::string::npos) {
        EXPECT_EQ(rows_before[static_cast<std::size_t>(row)].find_first_not_of(' '), std::string::npos)
            << "the warning covers row " << row;
      }
  }

  // A key takes it back, and the screen is as it was: the key answered
  // nothing, moved nothing, typed nothing.
  run.type(c.place.take_back);
  Clock::time_point taken_back = Clock::now();
  EXPECT_TRUE(run.wait_until([&](const VtermScreen&) { return picture(run) == before; }))
      << "before:\n" << before << "now:\n" << picture(run);

  // Warned again after as long again, then the end.
  ASSERT_TRUE(run.wait_for_text(IDLE_WARNING)) << run.screen().text();
  const double warned_again_after = seconds_since(taken_back);
  std::optional<ExitStatus> status = run.wait_for_exit();
  const double ended_after = seconds_since(taken_back);
  ASSERT_TRUE(status.has_value()) << "still running after the limit";
  EXPECT_EQ(*status, (ExitStatus{EXIT_IDLE, 0}));
  EXPECT_TRUE(run.screen().shows(IDLE_END)) << run.screen().text();
  EXPECT_EQ(run.terminal_settings(), run.terminal_settings_before());
  if (c.place.file.empty()) {
    EXPECT_TRUE(no_application_file());
  } else {
    EXPECT_EQ(file_bytes("ab-art.app"), c.place.file);
  }
  std::printf("FIGURE idle limit of 3 s with a 1 s warning, %s at 80x%d: warned after %.2f s and %.2f s, ended %.2f s "
              "after the last key\n",
              c.place.name, c.rows, warned_after, warned_again_after, ended_after);
}

std::vector<IdleCase> idle_cases() {
  std::vector<IdleCase> cases;
  for (const Place& place : places())
    for (int rows : {SCREEN_ROWS, SCREEN_ROWS - 1}) cases.push_back({place, rows});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Places, IdleLimit, ::testing::ValuesIn(idle_cases()), [](const auto& info) {
  return std::string(info.param.place.name) + "At80x" + std::to_string(info.param.rows);
});

// The terminal's answer to the cursor report the program asked for at
// start-up, however late it comes, and the reports a terminal sends on its
// own are no keys: the warning stands through them, and the run ends when
// the limit says, not a limit's length after them.
TEST_F(IdleLimit, NeitherTheProbesLateAnswerNorTheTerminalsOwnReportsAreKeys) {
  HarnessOptions o = limited(SCREEN_ROWS);
  o.environment.erase(std::find(o.environment.begin(), o.environment.end(), "LC_ALL=C.UTF-8"));
  o.environment.push_back("LC_ALL=C");  // the terminal is asked whether it speaks UTF-8
  o.answer_queries = false;             // and says nothing in time
  o.cp437_output = true;
  PtyHarness run(o);
  ASSERT_TRUE(run.wait_for_text(TITLE, TO_THE_MENU)) << run.screen().text();
  ASSERT_TRUE(run.wait_for_text(IDLE_WARNING)) << run.screen().text();
  Clock::time_point warned = Clock::now();
  run.type("\x1b[1;2R");    // the probe's answer, seconds late (Shift-F3, were it not awaited)
  run.type("\x1b[I");       // focus in
  run.type("\x1b[?62;22c"); // device attributes
  std::optional<ExitStatus> status = run.wait_for_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, (ExitStatus{EXIT_IDLE, 0}));
  // A second after the warning; three after the reports, had they counted.
  EXPECT_LT(seconds_since(warned), 2.5);
  EXPECT_TRUE(run.screen().shows(IDLE_END)) << run.screen().text();
}

// On a socket door the caller's line speaks telnet: what the caller's
// terminal negotiates (its window size told again, and again when it
// changes) is taken out before the keys, so it neither takes the warning
// back nor keeps the caller connected.
TEST_F(IdleLimit, TelnetNegotiationOnASocketDoorIsNoKey) {
  constexpr int HANDLE = 7;
  LoopbackListener listener;
  int connection = connect_to_loopback(listener.port());
  ASSERT_GE(connection, 0);
  int socket = listener.accept_within(10'000);
  ASSERT_GE(socket, 0);
  TelnetCaller caller(connection, {});
  const fs::path drop = dir_ / "DOOR32.SYS";
  std::ofstream(drop, std::ios::binary) << "2\r\n" << HANDLE
                                        << "\r\n38400\r\nTest BBS 1.0\r\n1\r\nAnn Other\r\nannie\r\n20\r\n45\r\n1\r\n3\r\n";
  std::vector<std::string> environment =
      with_own_settings({"PATH=/usr/bin:/bin", "TERM=xterm", "LC_ALL=C.UTF-8", "MORVEX_CHARSET=cp437",
                         "MORVEX_DROPFILE=" + drop.string(), "MORVEX_CONFIG=" + settings_file().string()});
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string binary = MORVEX_BINARY;
  char* argv[] = {binary.data(), nullptr};
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // As a BBS runs a socket door: the socket inherited, the standard
    // descriptors its own.
    if (chdir(dir_.c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    dup2(socket, HANDLE);
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != HANDLE) close(fd);
    execve(argv[0], argv, envp.data());
    _exit(127);
  }
  close(socket);
  ASSERT_TRUE(caller.wait_for_text(TITLE, TO_THE_MENU)) << caller.screen().text();
  ASSERT_TRUE(caller.wait_for_text(IDLE_WARNING)) << caller.screen().text();
  Clock::time_point warned = Clock::now();
  caller.resize(80, 25);
  caller.resize(80, 24);
  EXPECT_TRUE(caller.wait_for_text(IDLE_WARNING)) << "gone from the screen of 24 rows";
  std::optional<int> status;
  while (!status && seconds_since(warned) < 10) {
    int raw = 0;
    if (waitpid(pid, &raw, WNOHANG) == pid) status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    caller.wait_until([](const VtermScreen&) { return false; }, std::chrono::milliseconds(20));
  }
  if (!status) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  ASSERT_TRUE(status.has_value()) << "still running after the limit";
  EXPECT_EQ(*status, EXIT_IDLE);
  // A second after the warning; three after the negotiation, had it counted.
  EXPECT_LT(seconds_since(warned), 2.5);
  EXPECT_TRUE(caller.wait_for_text(IDLE_END)) << caller.screen().text();
}

class TimeLimit : public RunDirectoryTest {
 protected:
  HarnessOptions with_time_limit(const std::string& seconds) const {
    HarnessOptions o = options();
    o.environment.push_back("MORVEX_TIME_LIMIT_SECONDS=" + seconds);
    return o;
  }
};

// A time limit under a minute is warned of at once, in the credits; the
// warning stands until a key takes it back, which nothing else sees; at
// the limit the run ends, however busy the caller is, with every answer on
// disk.
TEST_F(TimeLimit, WarnedTakenBackByAKeyAndEndedAsAHangUp) {
  constexpr const char* WARNING = "Your time is nearly up: you will be disconnected in 7 seconds.";
  constexpr const char* END = "Your time is up: you have been disconnected. Your answers are kept.";
  Clock::time_point start = Clock::now();
  PtyHarness run(with_time_limit("7"));
  ASSERT_TRUE(run.wait_for_text(WARNING)) << run.screen().text();
  const double warned_after = seconds_since(start);
  EXPECT_NE(run.output().find('\a'), std::string::npos) << "no bell";
  ASSERT_TRUE(run.wait_for_text(TITLE, TO_THE_MENU)) << run.screen().text();
  EXPECT_TRUE(run.screen().shows(WARNING)) << "the warning stands at the menu";

  run.type(" ");  // taken as a key, it would start an artist's application
  ASSERT_TRUE(run.wait_until([&](const VtermScreen& s) { return !s.shows(WARNING); })) << run.screen().text();
  EXPECT_TRUE(run.screen().shows(TITLE)) << run.screen().text();
  run.type("\rab\rAnn\rann");
  ASSERT_TRUE(run.wait_for_text("What is your handle?")) << run.screen().text();

  std::optional<ExitStatus> status = run.wait_for_exit();
  const double ended_after = seconds_since(start);
  ASSERT_TRUE(status.has_value()) << "still running after the limit";
  EXPECT_EQ(*status, (ExitStatus{EXIT_TIME_UP, 0}));
  EXPECT_TRUE(run.screen().shows(END)) << run.screen().text();
  EXPECT_EQ(run.terminal_settings(), run.terminal_settings_before());
  EXPECT_EQ(file_bytes("ab-art.app"), on_disk(HEADER + "Real Name           : Ann\nHandle              : "));
  std::printf("FIGURE time limit of 7 s: warned after %.2f s, ended after %.2f s\n", warned_after, ended_after);
}

// A caller whose line has stopped taking the screen still has the time
// limit: the program, stuck in a write that waits for the line (in poll(),
// where only a stalled write waits), ends at the limit all the same.
TEST_F(TimeLimit, EndsARunWhoseCallerHasStoppedReading) {
  // The output stalls with the menu, once the credits are over.
  HarnessOptions door = with_time_limit("5");
  door.door_pipes = true;
  door.output_pipe_capacity = 4096;
  door.environment.push_back("TERM=ansi-bbs");
  Clock::time_point start = Clock::now();
  PtyHarness run(door);
  run.stop_reading();
#ifdef SYS_poll
  bool in_poll = false;
  for (int tries = 0; tries < 450 && !in_poll; ++tries) {
    std::ifstream syscall("/proc/" + std::to_string(run.pid()) + "/syscall");
    long number = -1;
    in_poll = syscall >> number && number == SYS_poll;
    if (!in_poll) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(in_poll) << "the output never stalled";
#endif
  std::optional<ExitStatus> status = run.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << "a stalled write held the limit off";
  EXPECT_EQ(*status, (ExitStatus{EXIT_TIME_UP, 0}));
  EXPECT_LT(seconds_since(start), 7.0);
}

// A value that is no whole number of seconds from 1 up stops the run before
// anything is drawn, in plain words, with status 2.
TEST_F(TimeLimit, ABadValueIsRefusedBeforeAnythingIsDrawn) {
  for (const char* value : {"0", "ten", "-5", "1.5", "99999999999"}) {
    SCOPED_TRACE(value);
    PtyHarness run(with_time_limit(value));
    EXPECT_EQ(run.wait_for_exit(), (ExitStatus{EXIT_BAD_SETUP, 0}));
    EXPECT_NE(run.output().find("morvex-apply cannot start:"), std::string::npos) << run.output();
    EXPECT_NE(run.output().find("MORVEX_TIME_LIMIT_SECONDS must be a whole number of seconds from 1 to 2147483647, not '" +
                                std::string(value) + "'"),
              std::string::npos)
        << run.output();
    EXPECT_EQ(run.output().find('\x1b'), std::string::npos) << "something was drawn";
  }
}

}  // namespace
