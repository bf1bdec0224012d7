// Whole applications by the real program on a pseudo-terminal, at home and
// under the door wrapper as every hosting recipe runs it, the closing screens
// read through a real terminal emulator and compared as text art with the
// pictures they must show; the file each leaves.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "terminal/terminal_profile.h"
#include "tests/support/golden_application.h"
#include "tests/support/pty_harness.h"
#include "tests/support/run_directory.h"
#include "tests/support/screen_art.h"

namespace {

namespace fs = std::filesystem;
using namespace golden;

constexpr const char* RIGHT = "\x1b[C";
constexpr const char* MENU = "A P P L i C A T i O N  G E N E R A T O R";
constexpr const char* ESSAY = "Now, tell us why you want to join Morvex";
// Sweeps and pauses take seconds; the machine may be slow and busy.
constexpr std::chrono::seconds CLOSING_TIMEOUT{40};

// The settings of the fixtures (tests/support/fixtures/closing_screens.txt):
// at home the group's own words, whatever this build's defaults are;
// hosted, texts shorter than their fields.
const std::string HOME_SETTINGS =
    "board_name = The Velvet Abyss\nboard_label = Morvex WHQ\nboard_phone = 555-014-2600\n"
    "logon_user = morvex\nlogon_password = joinus\n"
    "# never asked for at home\nportfolio_to = art@example.org\n";
const std::string HOSTED_CONTACT =
    "board_name = Loopback Art\nboard_label = Art WHQ\nboard_phone = 555.867.5309\n"
    "logon_user = guest\nlogon_password = art\n";
const std::string PORTFOLIO_PAGE = "portfolio_to = https://loopback.example.org/portfolio\n";

struct ClosingRun {
  const char* name;
  bool hosted;
  std::string settings;
  int role;
  const char* request;  // what stands before the last pause
  const char* last;
};

// Named in test output by its name alone.
void PrintTo(const ClosingRun& run, std::ostream* out) { *out << run.name; }

class ClosingRuns : public RunDirectoryTest, public ::testing::WithParamInterface<ClosingRun> {
 protected:
  // The program at home, or the wrapper with a spool of its own.
  HarnessOptions caller(const ClosingRun& run) const {
    const fs::path config = dir_ / "morvex-apply.conf";
    std::ofstream(config) << run.settings;
    HarnessOptions o = options();
    o.environment.push_back("COLORTERM=truecolor");
    o.environment.push_back("MORVEX_CONFIG=" + config.string());
    if (run.hosted) {
      o.binary = MORVEX_DOOR;
      o.environment.push_back("MORVEX_SPOOL=" + (dir_ / "spool").string());
    }
    return o;
  }
  // The one application the run left: in the work directory at home, in
  // its session directory under the wrapper.
  std::string left_file(const ClosingRun& run, const std::string& name) const {
    fs::path where = dir_;
    if (run.hosted)
      for (const fs::directory_entry& session : fs::directory_iterator(dir_ / "spool"))
        if (session.path().filename().string()[0] != '.') where = session.path();
    std::ifstream in(where / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

// Waits until rows 9-24 show `section`; on failure, compares what they show.
void expect_closing_screen(PtyHarness& run, const std::string& section) {
  const TerminalProfile truecolor{};
  const std::string expected = art_fixture("closing_screens.txt", section);
  bool shown = run.wait_until(
      [&](const VtermScreen& s) { return terminal_screen_art(s, truecolor, 9, 24) == expected; }, CLOSING_TIMEOUT);
  if (!shown) {
    EXPECT_EQ(terminal_screen_art(run.screen(), truecolor, 9, 24), expected) << section;
  }
}

TEST_P(ClosingRuns, TheClosingScreensOfAWholeApplication) {
  const ClosingRun& c = GetParam();
  PtyHarness run(caller(c));
  ASSERT_TRUE(run.wait_for_text(MENU)) << run.output();
  std::string keys;
  for (int i = 1; i < c.role; ++i) keys += RIGHT;
  std::vector<Answer> answers = common('n', 'n', 'n');
  std::vector<Answer> own = role_answers(c.role, 'n');
  answers.insert(answers.end(), own.begin(), own.end());
  keys += "\rab\r";
  for (const Answer& a : answers) keys += a.keys;
  run.type(keys);
  ASSERT_TRUE(run.wait_for_text(ESSAY)) << run.screen().text();
  run.type("art, mostly.\x1a");

  expect_closing_screen(run, c.request);
  expect_closing_screen(run, c.last);
  run.type(" ");
  ASSERT_TRUE(run.wait_for_text(MENU));
  run.type("\x1b");
  EXPECT_EQ(run.wait_for_exit(), (ExitStatus{0, 0}));
  EXPECT_EQ(left_file(c, "ab" + suffix(c.role)), on_disk(HEADER + records(answers) + essay_block({"art, mostly."})));
}

INSTANTIATE_TEST_SUITE_P(
    AtHomeAndHosted, ClosingRuns,
    ::testing::Values(
        ClosingRun{"ArtistAtHome", false, HOME_SETTINGS, 1, "at home: the portfolio request", "at home: send-to"},
        ClosingRun{"CourierAtHome", false, HOME_SETTINGS, 5, "thanks alone", "at home: send-to"},
        ClosingRun{"ArtistHosted", true, HOSTED_CONTACT + PORTFOLIO_PAGE, 1, "hosted: the portfolio request",
                   "hosted: received"},
        ClosingRun{"WriterHostedWithNowhereForAPortfolio", true, HOSTED_CONTACT, 3, "thanks alone", "hosted: received"}),
    [](const ::testing::TestParamInfo<ClosingRun>& info) { return std::string(info.param.name); });

}  // namespace
