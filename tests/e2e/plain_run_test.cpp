// The plain run through the real program: on a terminal that cannot place
// the cursor (TERM=dumb) and on a door's pipes asked for it (MORVEX_MODE=
// plain, as the wrapper's --plain asks), a whole application of each role
// leaves the file the full-screen run leaves for the same answers, byte for
// byte, and what goes to the caller is lines of text and nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/golden_application.h"
#include "tests/support/plain_text_check.h"
#include "tests/support/pty_harness.h"
#include "tests/support/run_directory.h"

namespace {

using namespace golden;
using namespace std::chrono_literals;

constexpr const char* TITLE = "A P P L i C A T i O N  G E N E R A T O R";
const std::vector<std::string> ESSAY = {"I draw.", std::string(67, 'x'), "And I mean it."};

std::string keys_of(const std::vector<Answer>& answers) {
  std::string keys = "ab\r";
  for (const Answer& a : answers) keys += a.keys;
  return keys;
}

// Each role with its own way through the yes/no questions.
std::vector<Answer> answers_of(int role) {
  const char* ways[] = {"yyyn", "nnnn", "ynnn", "Y\rnn", "nyny", "nnyn"};
  const char* way = ways[role - 1];
  std::vector<Answer> answers = common(way[0], way[1], way[2]);
  for (const Answer& a : role_answers(role, way[3])) answers.push_back(a);
  return answers;
}

class PlainRunOnTerminal : public RunDirectoryTest, public testing::WithParamInterface<int> {
 protected:
  HarnessOptions with(std::vector<std::string> environment, bool pipes) const {
    HarnessOptions o;
    o.working_directory = dir_.string();
    o.environment = std::move(environment);
    o.door_pipes = pipes;
    return o;
  }

  std::string full_screen_file(int role) {
    PtyHarness run(with({"TERM=xterm-256color", "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"}, false));
    EXPECT_TRUE(run.wait_for_text(TITLE, 20s)) << run.screen().text();
    std::string keys;
    for (int i = 1; i < role; ++i) keys += "\x1b[C";
    keys += "\r" + keys_of(answers_of(role));
    run.type(keys);
    EXPECT_TRUE(run.wait_for_text("Now, tell us why you want to join Morvex")) << run.screen().text();
    run.type(ESSAY[0] + "\r" + ESSAY[1] + ESSAY[2] + "\r\x1a");
    EXPECT_TRUE(run.wait_for_text("Please send your complete application to:", 20s)) << run.screen().text();
    run.type(" ");
    EXPECT_TRUE(run.wait_for_text(TITLE)) << run.screen().text();
    run.type("\x1b");
    std::optional<ExitStatus> status = run.wait_for_exit(20s);
    EXPECT_EQ(status, (ExitStatus{0, 0}));
    std::string bytes = file_bytes("ab" + suffix(role));
    std::filesystem::remove(dir_ / ("ab" + suffix(role)));
    return bytes;
  }

  // A whole plain run; its output.
  std::string plain_run(int role, const HarnessOptions& options) {
    PtyHarness run(options);
    EXPECT_TRUE(run.wait_for_text("Your choice (1-6, or Q to quit):", 20s)) << run.output();
    run.type(std::to_string(role) + "\r" + keys_of(answers_of(role)));
    EXPECT_TRUE(run.wait_until([](const VtermScreen& s) { return s.shows("Line 1:"); })) << run.output();
    run.type(ESSAY[0] + "\r" + ESSAY[1] + "\r" + ESSAY[2] + "\r\r");
    EXPECT_TRUE(run.wait_for_text("Press any key to return to the menu.")) << run.output();
    run.type(" ");
    EXPECT_TRUE(run.wait_until([&](const VtermScreen&) {
      return run.output().find("Q. Quit", run.output().find("Press any key")) != std::string::npos;
    })) << run.output();
    run.type("q");
    std::optional<ExitStatus> status = run.wait_for_exit(20s);
    EXPECT_EQ(status, (ExitStatus{0, 0})) << run.output();
    return run.output();
  }
};

TEST_P(PlainRunOnTerminal, AWholeApplicationLeavesTheFullScreenRunsFileAndSendsOnlyLinesOfText) {
  const int role = GetParam();
  const std::string name = "ab" + suffix(role);
  const std::string expected = on_disk(HEADER + records(answers_of(role)) + essay_block(ESSAY));
  const std::string full_screen = full_screen_file(role);
  EXPECT_EQ(full_screen, expected);

  struct Leg {
    const char* name;
    HarnessOptions options;
  };
  const Leg legs[] = {
      {"a terminal of TERM=dumb", with({"TERM=dumb", "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"}, false)},
      {"a door's pipes, MORVEX_MODE=plain",
       with({"TERM=dumb", "MORVEX_MODE=plain", "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"}, true)},
  };
  for (const Leg& leg : legs) {
    SCOPED_TRACE(leg.name);
    const std::string output = plain_run(role, leg.options);
    EXPECT_EQ(file_bytes(name), full_screen);
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << "an escape sequence was sent";
    EXPECT_EQ(plain_text_fault(output), "") << output;
    EXPECT_TRUE(output.ends_with("Thank you for applying!\r\n")) << output;
    std::filesystem::remove(dir_ / name);
  }
}

INSTANTIATE_TEST_SUITE_P(EachRole, PlainRunOnTerminal, testing::Range(1, 7));

// MORVEX_MODE holds "plain", "auto" or nothing: a host's typo is told
// before anything reaches the caller.
TEST(PlainRunSetting, AnUnknownModeIsRefusedWithStatus2) {
  HarnessOptions o;
  o.environment = {"TERM=xterm", "MORVEX_MODE=plian", "PATH=/usr/bin:/bin"};
  o.door_pipes = true;
  PtyHarness run(o);
  std::optional<ExitStatus> status = run.wait_for_exit();
  EXPECT_EQ(status, (ExitStatus{2, 0}));
  EXPECT_EQ(run.output(), "");
}

}  // namespace
