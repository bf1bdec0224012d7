// The real program in the terminals callers really have: no locale or one
// this host lacks, a UTF-8 or a code page 437 terminal that answers the
// start-up question or stays silent, the host's MORVEX_CHARSET over all of
// them, keys piped in while the screen is a terminal, output that is no
// terminal, and a terminal that cannot place the cursor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/golden_application.h"
#include "tests/support/pty_harness.h"
#include "tests/support/run_directory.h"

namespace {

using namespace golden;

constexpr const char* TITLE = "A P P L i C A T i O N  G E N E R A T O R";

bool shows_menu(const VtermScreen& screen) { return screen.shows(TITLE); }

// The box and block glyphs went out as UTF-8 (E2 94 .. E2 96 ..) or as the
// raw code page 437 bytes a BBS terminal shows.
bool sent_utf8(const std::string& output) {
  return output.find("\xe2\x94") != std::string::npos || output.find("\xe2\x95") != std::string::npos ||
         output.find("\xe2\x96") != std::string::npos;
}

// The start-up question whether the terminal speaks UTF-8 was asked.
bool probed(const std::string& output) { return output.find("\x1b[6n") != std::string::npos; }

// The wrapper sits beside the program in the build tree.
const std::string DOOR = (std::filesystem::path(MORVEX_BINARY).parent_path() / "morvex-door").string();

using CallerTerminal = RunDirectoryTest;

TEST_F(CallerTerminal, GlyphsFollowTheHostsSettingElseTheLocaleElseTheTerminalsAnswer) {
  struct Case {
    const char* what;
    std::vector<std::string> variables;  // the locale variables and MORVEX_CHARSET set
    bool cp437_terminal;                 // the emulator shows a glyph a byte
    bool answers;
    bool utf8_expected;
    bool probe_expected;
    std::vector<std::string> door_options = {};  // run through the wrapper with these
  };
  const Case cases[] = {
      {"UTF-8 locale", {"LC_ALL=C.UTF-8"}, false, true, true, false},
      {"UTF-8 locale this host lacks", {"LANG=xx_YY.UTF-8"}, false, false, true, false},
      {"other locale this host lacks", {"LANG=xx_YY.ISO-8859-1"}, true, false, false, false},
      {"C, a UTF-8 terminal answers", {"LC_ALL=C"}, false, true, true, true},
      {"no locale, a UTF-8 terminal answers", {}, false, true, true, true},
      {"POSIX, a code page 437 terminal answers", {"LC_ALL=POSIX", "LANG=C.UTF-8"}, true, true, false, true},
      {"C, no answer", {"LC_ALL=C"}, true, false, false, true},
      // A BBS that converts the door's code page 437 for each caller, run
      // as a service in a UTF-8 locale.
      {"UTF-8 locale, cp437 set", {"LC_ALL=C.UTF-8", "MORVEX_CHARSET=cp437"}, true, true, false, false},
      {"C, utf8 set, a terminal that would not answer", {"LC_ALL=C", "MORVEX_CHARSET=utf8"}, false, false, true, false},
      {"C, auto set, a code page 437 terminal answers", {"LC_ALL=C", "MORVEX_CHARSET=auto"}, true, true, false, true},
      {"UTF-8 locale, the wrapper's --cp437", {"LC_ALL=C.UTF-8"}, true, true, false, false, {"--cp437"}},
      {"C, the wrapper's --utf8", {"LC_ALL=C"}, false, false, true, false, {"--utf8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HarnessOptions options;
    options.working_directory = dir_.string();
    options.environment = {"TERM=xterm-256color", "PATH=/usr/bin:/bin"};
    options.environment.insert(options.environment.end(), c.variables.begin(), c.variables.end());
    if (!c.door_options.empty()) {
      options.binary = DOOR;
      options.arguments = c.door_options;
      options.environment.push_back("MORVEX_SPOOL=" + (dir_ / "spool").string());
    }
    options.cp437_output = c.cp437_terminal;
    options.answer_queries = c.answers;
    PtyHarness run(options);
    ASSERT_TRUE(run.wait_until(shows_menu, std::chrono::seconds(20))) << run.screen().text();
    EXPECT_EQ(sent_utf8(run.output()), c.utf8_expected);
    EXPECT_EQ(probed(run.output()), c.probe_expected);
    // The probe's character is gone before the first frame: the credits'
    // top-left cell is what the program put there.
    EXPECT_EQ(run.screen().glyph(0, 1), U' ') << run.screen().text();
    run.type("\x1b");
    std::optional<ExitStatus> status = run.wait_for_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, (ExitStatus{0, 0}));
    EXPECT_EQ(run.terminal_settings(), run.terminal_settings_before());
  }
}

// A setting the program does not know is the host's mistake: said in plain
// words on standard error, status 2, and nothing drawn. The wrapper's own
// options likewise.
TEST_F(CallerTerminal, AWrongCharsetSettingOrWrapperOptionIsRefusedBeforeAnythingIsDrawn) {
  const std::string usage = "usage: morvex-door [--config FILE] [--spool DIR] [--cp437 | --utf8] [--dropfile PATH]\n";
  const std::string wrong_charset = "morvex-apply: MORVEX_CHARSET must be cp437, utf8 or auto, not 'latin1'\n";
  struct Case {
    const char* what;
    std::vector<std::string> command;
    std::string variable;
    std::string message;
  };
  const Case cases[] = {
      {"an unknown code page", {MORVEX_BINARY}, "MORVEX_CHARSET=latin1", wrong_charset},
      {"an unknown code page through the wrapper", {DOOR}, "MORVEX_CHARSET=latin1", wrong_charset},
      {"an unknown option", {DOOR, "--latin1"}, "", "morvex-door: unknown option '--latin1'\n" + usage},
      {"a drop file option without its path", {DOOR, "--cp437", "--dropfile"}, "",
       "morvex-door: --dropfile needs the drop file's path\n" + usage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HarnessOptions options;
    options.working_directory = dir_.string();
    options.door_pipes = true;
    // Standard error read back with the output.
    options.binary = "/bin/sh";
    options.arguments = {"-c", "exec \"$@\" 2>&1", "sh"};
    options.arguments.insert(options.arguments.end(), c.command.begin(), c.command.end());
    options.environment = {"TERM=xterm", "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin",
                           "MORVEX_SPOOL=" + (dir_ / "spool").string()};
    if (!c.variable.empty()) options.environment.push_back(c.variable);
    PtyHarness run(options);
    std::optional<ExitStatus> status = run.wait_for_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, (ExitStatus{2, 0}));
    EXPECT_EQ(run.output(), c.message);
    // No session directory stays behind.
    if (std::filesystem::exists(dir_ / "spool")) {
      for (const auto& entry : std::filesystem::directory_iterator(dir_ / "spool"))
        EXPECT_EQ(entry.path().filename(), ".seats");
    }
  }
}

TEST_F(CallerTerminal, ACursorReportThatComesLateIsNoKey) {
  HarnessOptions options;
  options.working_directory = dir_.string();
  options.environment = {"TERM=xterm-256color", "LC_ALL=C", "PATH=/usr/bin:/bin"};
  options.cp437_output = true;
  options.answer_queries = false;
  PtyHarness run(options);
  ASSERT_TRUE(run.wait_until(shows_menu, std::chrono::seconds(20)));
  // Long after the probe gave up: as a key it would be Alt-F3 and ring the
  // menu's bell.
  // The second button's face, before and after Right raises it.
  const Rgb lowered = run.screen().bg_rgb(21, 18);
  run.type("\x1b[1;3R");
  run.type("\x1b[C");
  ASSERT_TRUE(run.wait_until([&](const VtermScreen& s) { return !(s.bg_rgb(21, 18) == lowered); }))
      << run.screen().text();
  EXPECT_EQ(run.output().find('\a'), std::string::npos);
  run.type("\x1b");
  ASSERT_TRUE(run.wait_for_exit().has_value());
}

// Keys from a pipe and the screen on a terminal: the terminal's output
// processing must not turn the renderer's bare LFs into CR LF.
TEST_F(CallerTerminal, KeysOnAPipeWithTheScreenOnATerminalShowEveryScreenAsTheTerminalDoes) {
  std::vector<Answer> answers = common('n', 'n', 'n');
  for (const Answer& a : role_answers(1)) answers.push_back(a);
  const std::vector<std::string> essay = {"Piped in.", "Second row."};

  std::vector<std::string> handle_screens;
  for (bool piped : {false, true}) {
    SCOPED_TRACE(piped ? "keys on a pipe" : "keys from the terminal");
    std::filesystem::remove_all(dir_ / "ab-art.app");
    HarnessOptions options;
    options.working_directory = dir_.string();
    options.keys_on_pipe = piped;
    PtyHarness run(options);
    ASSERT_TRUE(run.wait_until(shows_menu, std::chrono::seconds(20)));
    run.type("\rab\r" + answers[0].keys);
    ASSERT_TRUE(run.wait_for_text("What is your handle?")) << run.screen().text();
    handle_screens.push_back(run.screen().text());
    std::string keys;
    for (std::size_t i = 1; i < answers.size(); ++i) keys += answers[i].keys;
    run.type(keys);
    ASSERT_TRUE(run.wait_for_text("Now, tell us why you want to join Morvex")) << run.screen().text();
    run.type(essay[0] + "\r" + essay[1] + "\x1a");
    ASSERT_TRUE(run.wait_for_text("Please send your complete application to:", std::chrono::seconds(20)));
    run.type(" ");
    ASSERT_TRUE(run.wait_until(shows_menu));
    run.type("\x1b");
    std::optional<ExitStatus> status = run.wait_for_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, (ExitStatus{0, 0}));
    EXPECT_TRUE(run.screen().shows("thank you for applying!"));
    EXPECT_EQ(run.terminal_settings(), run.terminal_settings_before());
    EXPECT_EQ(file_bytes("ab-art.app"), on_disk(HEADER + records(answers) + essay_block(essay)));
  }
  EXPECT_EQ(handle_screens[1], handle_screens[0]);
}

// Output that is no terminal (ssh without a pty, a BBS's pipes) may reach a
// terminal whose line discipline is cooked, which would turn every LF into
// CR LF: a whole run, essay rows and all, places its rows without one.
TEST_F(CallerTerminal, OutputThatIsNoTerminalMovesToNoRowByLineFeedInEitherProfile) {
  std::vector<Answer> answers = common('n', 'n', 'n');
  for (const Answer& a : role_answers(1)) answers.push_back(a);
  for (bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "code page 437");
    std::filesystem::remove_all(dir_ / "ab-art.app");
    HarnessOptions options;
    options.working_directory = dir_.string();
    options.door_pipes = true;
    options.cp437_output = !utf8;
    options.environment = {utf8 ? "LC_ALL=C.UTF-8" : "LC_ALL=C", "TERM=xterm", "PATH=/usr/bin:/bin"};
    PtyHarness run(options);
    ASSERT_TRUE(run.wait_until(shows_menu, std::chrono::seconds(20)));
    std::string keys = "\rab\r";
    for (const Answer& a : answers) keys += a.keys;
    run.type(keys);
    ASSERT_TRUE(run.wait_for_text("Now, tell us why you want to join Morvex")) << run.screen().text();
    run.type("one\rtwo\rthree");
    ASSERT_TRUE(run.wait_for_text("three"));
    run.type("\x1b");
    ASSERT_TRUE(run.wait_until(shows_menu));
    run.type("\x1b");
    std::optional<ExitStatus> status = run.wait_for_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, (ExitStatus{0, 0}));
    EXPECT_EQ(sent_utf8(run.output()), utf8);
    EXPECT_EQ(run.output().find('\n'), std::string::npos) << "a line feed at byte " << run.output().find('\n');
  }
}

TEST_F(CallerTerminal, ATerminalThatCannotPlaceTheCursorIsToldSoAndDoorsOnPipesAreNot) {
  for (const char* term : {"TERM=dumb"}) {
    HarnessOptions options;
    options.working_directory = dir_.string();
    options.environment = {term, "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"};
    PtyHarness run(options);
    std::optional<ExitStatus> status = run.wait_for_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, (ExitStatus{1, 0}));
    // Standard error is the test's here, not the terminal: the caller is
    // told too, in one plain line (through the terminal's own line
    // discipline), and nothing is drawn.
    EXPECT_TRUE(run.screen().shows("Sorry, this door needs an ANSI terminal.")) << run.output();
    EXPECT_EQ(run.output().find('\x1b'), std::string::npos) << "an escape sequence was sent";

    // On the host's own terminal, standard error there too, the reason alone.
    HarnessOptions own = options;
    own.binary = "/bin/sh";
    own.arguments = {"-c", "exec \"$0\" 2>&1", MORVEX_BINARY};
    PtyHarness at_home(own);
    ASSERT_TRUE(at_home.wait_for_exit().has_value());
    EXPECT_EQ(at_home.output(),
              "morvex-apply: this program needs a full-screen ANSI terminal (TERM=dumb cannot place the cursor)\r\n");
    EXPECT_EQ(run.terminal_settings(), run.terminal_settings_before());

    options.door_pipes = true;
    PtyHarness door(options);
    EXPECT_TRUE(door.wait_until(shows_menu, std::chrono::seconds(20))) << "a door's TERM is not its caller's";
  }
}

}  // namespace
