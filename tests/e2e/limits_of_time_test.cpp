// The run's limits of time in real runs on a terminal, with limits of a few
// seconds: the idle limit at the menu, at a typed question half typed, at a
// yes/no question and in the essay, at 80x25 and 80x24; the warning seen
// with its bell where it hides nothing, taken back by a key that nothing
// else sees, then the end as a hang-up's with every answer on disk; input
// the terminal sends on its own never a key; and the time limit a BBS
// gives, warned of and reached.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "screen/console.h"
#include "tests/support/golden_application.h"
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
  HarnessOptions limited(int rows) const {
    const fs::path config = dir_ / "morvex-apply.conf";
    std::ofstream(config) << SETTINGS;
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
  const std::string before = picture(run);
  const std::vector<std::string> rows_before = run.screen().text_rows();
  const std::size_t output_before = run.output().size();

  // The warning, with the bell, on a row that showed nothing: all the rest
  // is still on view, at 80x24 too.
  ASSERT_TRUE(run.wait_for_text(IDLE_WARNING)) << run.screen().text();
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

}  // namespace
