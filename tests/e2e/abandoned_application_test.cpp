// An applicant who leaves the essay with Esc, in real runs on a terminal: at
// home the file stays as it always has; under the door wrapper it is
// removed, the session's other applications stay, and a session that kept
// nothing else leaves nothing in the spool. A hang-up in the essay keeps
// everything, under the wrapper as at home.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "screen/console.h"
#include "tests/support/golden_application.h"
#include "tests/support/pty_harness.h"
#include "tests/support/run_directory.h"

namespace {

namespace fs = std::filesystem;
using namespace golden;

constexpr const char* TITLE = "A P P L i C A T i O N  G E N E R A T O R";
constexpr const char* ESSAY_PROMPT = "Now, tell us why you want to join Morvex";

// The artist's answers: the common questions (all n) and the role's.
std::vector<Answer> artist_answers() {
  std::vector<Answer> answers = common('n', 'n', 'n');
  std::vector<Answer> own = role_answers(1);
  answers.insert(answers.end(), own.begin(), own.end());
  return answers;
}

std::string keys_of(const std::vector<Answer>& answers) {
  std::string keys;
  for (const Answer& a : answers) keys += a.keys;
  return keys;
}

// The run at the menu, into an artist's application under `abbreviation`,
// up to the essay with `essay` typed.
void to_the_essay(PtyHarness& run, const std::string& abbreviation, const std::string& essay) {
  ASSERT_TRUE(run.wait_for_text(TITLE)) << run.screen().text();
  run.type("\r" + abbreviation + "\r" + keys_of(artist_answers()));
  ASSERT_TRUE(run.wait_for_text(ESSAY_PROMPT)) << run.screen().text();
  run.type(essay);
  ASSERT_TRUE(run.wait_for_text(essay)) << run.screen().text();
}

enum class Where { home, hosted, door };

class AbandonedApplication : public RunDirectoryTest {
 protected:
  fs::path spool() const { return dir_ / "spool"; }

  HarnessOptions where(Where w) const {
    HarnessOptions o = options();
    if (w == Where::hosted) o.environment.push_back("MORVEX_HOSTED=1");
    if (w == Where::door) {
      o.binary = MORVEX_DOOR;
      o.environment.push_back("MORVEX_SPOOL=" + spool().string());
    }
    return o;
  }

  // The session directories the wrapper left, without its own dot entries.
  std::vector<fs::path> sessions() const {
    std::vector<fs::path> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(spool()))
      if (!entry.path().filename().string().starts_with(".")) found.push_back(entry.path());
    return found;
  }
};

// Two applications in one run: cd's essay saved, then ab's essay left with
// Esc. Under the wrapper only ab's file goes; at home both stay, ab's as
// every answer and no essay.
TEST_F(AbandonedApplication, EscInTheEssayRemovesTheFileOnlyUnderTheDoor) {
  struct Case {
    const char* what;
    Where where;
    bool removed;
  };
  const Case cases[] = {
      {"at home", Where::home, false},
      {"the program told it runs under the wrapper", Where::hosted, true},
      {"through the wrapper", Where::door, true},
  };
  const std::vector<Answer> answers = artist_answers();
  const std::string saved = on_disk(HEADER + records(answers) + essay_block({"Let me in."}));
  const std::string without_essay = on_disk(HEADER + records(answers));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(spool());
    for (const char* name : {"ab-art.app", "cd-art.app"}) fs::remove(dir_ / name);
    PtyHarness run(where(c.where));
    to_the_essay(run, "cd", "Let me in.");
    run.type("\x1a ");  // saved; the key for the closing screen waits meanwhile
    to_the_essay(run, "ab", "Not so sure.");
    run.type("\x1b");
    ASSERT_TRUE(run.wait_for_text(TITLE)) << run.screen().text();
    run.type("\x1b");
    std::optional<ExitStatus> status = run.wait_for_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, (ExitStatus{0, 0}));

    fs::path directory = dir_;
    if (c.where == Where::door) {
      ASSERT_EQ(sessions().size(), 1u);
      directory = sessions().front();
    }
    EXPECT_EQ(file_bytes(directory / "cd-art.app"), saved);
    if (c.removed) {
      EXPECT_FALSE(fs::exists(directory / "ab-art.app"));
    } else {
      EXPECT_EQ(file_bytes(directory / "ab-art.app"), without_essay);
    }
  }
}

// Through the wrapper: a session whose one application was left with Esc
// goes as an empty one does; one that hangs up in the essay keeps every
// answer and the essay typed so far.
TEST_F(AbandonedApplication, UnderTheDoorAnAbandonedSessionLeavesNothingAndAHangUpKeepsAll) {
  {
    SCOPED_TRACE("Esc in the essay");
    PtyHarness run(where(Where::door));
    to_the_essay(run, "ab", "Not so sure.");
    run.type("\x1b");
    ASSERT_TRUE(run.wait_for_text(TITLE)) << run.screen().text();
    run.type("\x1b");
    std::optional<ExitStatus> status = run.wait_for_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, (ExitStatus{0, 0}));
    EXPECT_TRUE(sessions().empty()) << sessions().front() << " left behind";
  }
  {
    SCOPED_TRACE("a hang-up in the essay");
    PtyHarness run(where(Where::door));
    to_the_essay(run, "ab", "Not so sure.");
    run.hang_up();
    std::optional<ExitStatus> status = run.wait_for_exit();
    ASSERT_TRUE(status.has_value());
    ASSERT_EQ(sessions().size(), 1u);
    EXPECT_EQ(file_bytes(sessions().front() / "ab-art.app"),
              on_disk(HEADER + records(artist_answers()) + essay_block({"Not so sure."})));
  }
}

}  // namespace
