// The application file under real runs of the program on pseudo-terminals:
// two sessions in one directory given the same name at the same time, the
// file removed while the application runs, the essay kept when the run
// ends while it is being written, and a door session whose file cannot take
// its header.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "screen/console_backend.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/golden_application.h"
#include "tests/support/pty_harness.h"
#include "tests/support/run_directory.h"

namespace {

using namespace golden;

constexpr const char* TITLE = "A P P L i C A T i O N  G E N E R A T O R";
constexpr const char* ESSAY_PROMPT = "Now, tell us why you want to join Morvex";

class ApplicationFileOnTerminal : public RunDirectoryTest {
 protected:
  // A run of the program at its menu.
  std::unique_ptr<PtyHarness> at_menu() const {
    auto run = std::make_unique<PtyHarness>(options());
    EXPECT_TRUE(run->wait_for_text(TITLE)) << run->screen().text();
    return run;
  }

};

std::string keys_of(const std::vector<Answer>& answers) {
  std::string keys;
  for (const Answer& a : answers) keys += a.keys;
  return keys;
}

// The artist's application: the common questions (all n) and the role's.
std::vector<Answer> artist_answers() {
  std::vector<Answer> answers = common('n', 'n', 'n');
  std::vector<Answer> own = role_answers(1);
  answers.insert(answers.end(), own.begin(), own.end());
  return answers;
}

// Two copies of the program in one directory, both given "ab" for the
// artist's role: the second is told the name is in use and goes back to
// the menu, the first one's file grows untouched. Once the first has ended,
// the second may have the name, and its application replaces the file.
TEST_F(ApplicationFileOnTerminal, TwoSessionsGivenTheSameNameAtOnce) {
  std::unique_ptr<PtyHarness> first = at_menu(), second = at_menu();
  std::vector<Answer> answers = artist_answers();
  const std::vector<Answer> first_two(answers.begin(), answers.begin() + 2);
  first->type("\rab\r" + keys_of(first_two));
  ASSERT_TRUE(first->wait_for_text("What is your date of birth?")) << first->screen().text();
  // The next question's label is written before its answer is awaited.
  const std::string first_so_far = on_disk(HEADER + records(first_two) + answers[2].label);
  ASSERT_EQ(file_bytes("ab-art.app"), first_so_far);

  second->type("\rab\r");
  ASSERT_TRUE(second->wait_for_text("being filled in right now")) << second->screen().text();
  EXPECT_TRUE(second->screen().shows("Your application could not be started."));
  EXPECT_TRUE(second->screen().shows("An application under the name ab-art.app is being filled in right now."));
  EXPECT_TRUE(second->screen().shows("Please choose another abbreviation."));
  EXPECT_EQ(file_bytes("ab-art.app"), first_so_far);
  second->type(" ");
  ASSERT_TRUE(second->wait_for_text(TITLE)) << second->screen().text();

  // The first finishes its answers and leaves the essay with Esc.
  first->type(keys_of({answers.begin() + 2, answers.end()}));
  ASSERT_TRUE(first->wait_for_text(ESSAY_PROMPT)) << first->screen().text();
  first->type("\x1b");
  ASSERT_TRUE(first->wait_for_text(TITLE));
  EXPECT_EQ(file_bytes("ab-art.app"), on_disk(HEADER + records(answers)));

  second->type("\rab\rSecond Applicant\r");
  ASSERT_TRUE(second->wait_for_text("What is your handle?")) << second->screen().text();
  EXPECT_EQ(file_bytes("ab-art.app"), on_disk(HEADER + "Real Name           : Second Applicant" + answers[1].label));

  first->type("\x1b");
  std::optional<ExitStatus> status = first->wait_for_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, (ExitStatus{0, 0}));
  second->send_signal(SIGTERM);
  status = second->wait_for_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, (ExitStatus{exit_status_for_signal(SIGTERM), 0}));
}

// Through the door wrapper, which removes a session's directory when it is
// left empty: an application whose file could not take its header leaves no
// file and so no directory; one whose header was saved is kept, directory
// and all. Either way the applicant hears why and is not thanked.
TEST_F(ApplicationFileOnTerminal, ADoorSessionWhoseFileCannotTakeItsHeaderLeavesNothing) {
  const std::string header = on_disk(HEADER);
  struct Case {
    const char* what;
    rlim_t limit;
    bool kept;
  };
  const Case cases[] = {
      {"no room for the header", 0, false},
      {"room for the header only", header.size(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path spool = dir_ / ("spool-" + std::to_string(c.limit));
    HarnessOptions door_options = options();
    door_options.binary = MORVEX_DOOR;
    door_options.door_pipes = true;
    door_options.environment.push_back("MORVEX_SPOOL=" + spool.string());
    // The wrapper and the program inherit the limit; the test is free of it
    // once they have started.
    std::optional<FileSizeLimit> small(c.limit);
    PtyHarness door(door_options);
    small.reset();
    ASSERT_TRUE(door.wait_for_text(TITLE)) << door.screen().text();
    door.type("\rab\r");
    ASSERT_TRUE(door.wait_for_text("could not be saved")) << door.screen().text();
    EXPECT_TRUE(door.screen().shows("Writing ab-art.app failed: File too large.")) << door.screen().text();
    door.type(" ");
    ASSERT_TRUE(door.wait_for_text(TITLE)) << door.screen().text();
    door.type("\x1b");
    std::optional<ExitStatus> status = door.wait_for_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, (ExitStatus{0, 0}));
    EXPECT_EQ(door.output().find("Please send your complete application to:"), std::string::npos);

    // The session directories; the wrapper may keep its own dot entries.
    std::vector<std::filesystem::path> sessions;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(spool))
      if (!entry.path().filename().string().starts_with(".")) sessions.push_back(entry.path());
    if (!c.kept) {
      EXPECT_TRUE(sessions.empty()) << sessions.front() << " left behind";
      continue;
    }
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(file_bytes(sessions[0] / "ab-art.app"), header);
  }
}

// The file removed under a running application: the next answer cannot be
// kept, and the applicant is told so instead of typing on into nothing.
TEST_F(ApplicationFileOnTerminal, AFileRemovedMeanwhileIsToldAtTheNextAnswer) {
  std::unique_ptr<PtyHarness> run = at_menu();
  run->type("\rab\rAnn Other\r");
  ASSERT_TRUE(run->wait_for_text("What is your handle?")) << run->screen().text();
  std::filesystem::remove(dir_ / "ab-art.app");
  run->type("annie\r");
  ASSERT_TRUE(run->wait_for_text("could not be saved")) << run->screen().text();
  EXPECT_TRUE(run->screen().shows("The file ab-art.app was removed before the application was complete."))
      << run->screen().text();
  run->type(" ");
  ASSERT_TRUE(run->wait_for_text(TITLE)) << run->screen().text();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ab-art.app"));
  run->type("\x1b");
  std::optional<ExitStatus> status = run->wait_for_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, (ExitStatus{0, 0}));
}

// Whichever way the run ends while the essay is being written, the essay
// typed so far is in the file as Ctrl-Z would have put it there, no thanks
// are shown, and the run ends with the status of what ended it.
TEST_F(ApplicationFileOnTerminal, TheEssayTypedSoFarIsKeptWhenTheRunEnds) {
  struct Case {
    const char* how;
    int signal_number;  // 0: the terminal hangs up
    std::vector<int> statuses;
  };
  const Case cases[] = {
      {"SIGHUP", SIGHUP, {exit_status_for_signal(SIGHUP)}},
      {"SIGTERM", SIGTERM, {exit_status_for_signal(SIGTERM)}},
      {"SIGINT", SIGINT, {exit_status_for_signal(SIGINT)}},
      // The line may be found gone by the signal or by the input's end first.
      {"the terminal hanging up", 0, {exit_status_for_signal(SIGHUP), EXIT_INPUT_ENDED}},
  };
  const std::vector<Answer> answers = artist_answers();
  const std::vector<std::string> essay = {"Dear Morvex,", "I draw in ANSI."};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    std::filesystem::remove(dir_ / "ab-art.app");
    std::unique_ptr<PtyHarness> run = at_menu();
    run->type("\rab\r" + keys_of(answers));
    ASSERT_TRUE(run->wait_for_text(ESSAY_PROMPT)) << run->screen().text();
    run->type(essay[0] + "\r" + essay[1]);
    ASSERT_TRUE(run->wait_for_text(essay[1])) << run->screen().text();
    if (c.signal_number != 0) {
      run->send_signal(c.signal_number);
    } else {
      run->hang_up();
    }
    std::optional<ExitStatus> status = run->wait_for_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited()) << "killed by signal " << status->signal;
    EXPECT_NE(std::find(c.statuses.begin(), c.statuses.end(), status->code), c.statuses.end()) << status->code;
    EXPECT_EQ(file_bytes("ab-art.app"), on_disk(HEADER + records(answers) + essay_block(essay)));
    EXPECT_FALSE(run->screen().shows("Thank you")) << "thanked on the way out";
  }
}

}  // namespace
