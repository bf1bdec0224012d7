// The terminal console end to end: a small probe program (tests/probe) runs
// on a real pseudo-terminal, or on pipes as a BBS door, and logs every key it
// reads on its screen as C<code> or E<scan code>. Its control keys: Ctrl-D
// sweeps a line, Ctrl-E sweeps a blank row five times (frames that change
// nothing on view), Ctrl-F does that and ends, Ctrl-P pauses, Ctrl-L reads a
// line, Ctrl-B rings the bell, Ctrl-A aborts, Ctrl-Q ends with the cursor on
// row 22.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "screen/console_backend.h"
#include "terminal/delay_settings.h"
#include "tests/support/pty_harness.h"

namespace {

HarnessOptions probe_options() {
  HarnessOptions options;
  options.binary = MORVEX_CONSOLE_PROBE;
  return options;
}

struct Probe {
  explicit Probe(HarnessOptions options = probe_options()) : run(std::move(options)) {
    started = run.wait_for_text("console probe");
  }
  // The probe's key log, all of its rows.
  std::string log() const {
    std::string text;
    for (int row = 3; row < 11; ++row) text += run.screen().row_text(row);
    return text;
  }
  bool wait_for_log(const std::string& entries, std::chrono::milliseconds timeout = PtyHarness::DEFAULT_TIMEOUT) {
    return run.wait_until([&](const VtermScreen&) { return log().find(entries) != std::string::npos; }, timeout);
  }
  PtyHarness run;
  bool started = false;
};

std::size_t bells_in(const std::string& output) { return static_cast<std::size_t>(std::count(output.begin(), output.end(), '\a')); }

TEST(TerminalConsole, KeysFromTheTerminalArriveAsPcCodesInOrder) {
  Probe probe;
  ASSERT_TRUE(probe.started) << probe.run.screen().text();
  // Written in pieces that cut sequences and characters in two, as a slow
  // link would deliver them.
  for (std::string_view piece : {"a\x1b[", "A\xc3", "\xa9\x1b[1;5", "D\x1bq\r\x7f\x08\x0b"}) probe.run.type(piece);
  EXPECT_TRUE(probe.wait_for_log("C61 E48 C82 E73 E10 C0D C08 C08 C0B ")) << probe.log();
  // A lone Esc is taken as one once no sequence follows it.
  probe.run.type("\x1b");
  EXPECT_TRUE(probe.wait_for_log("C0B C1B ")) << probe.log();
  // A sequence the program does not know is one unknown key; a string
  // sequence is nothing at all.
  probe.run.type("\x1b[99;99~\x1b]0;title\x07z");
  EXPECT_TRUE(probe.wait_for_log("C1B EFF C7A ")) << probe.log();
}

TEST(TerminalConsole, KeysTypedDuringASweepWaitForTheNextReadInOrder) {
  Probe probe;
  ASSERT_TRUE(probe.started);
  probe.run.type("\x04xyz");
  ASSERT_TRUE(probe.run.wait_for_text("sweeps 1")) << probe.run.screen().text();
  EXPECT_TRUE(probe.wait_for_log("C04 C78 C79 C7A ")) << probe.log();
  EXPECT_TRUE(probe.run.wait_for_text("keys 4 ")) << probe.run.screen().text();
}

// Frames that send nothing are not slept one by one: their pauses add up and
// are slept out when something is to happen next. They are still real
// pauses. Five blank sweeps pause 5 x 170 frames of the built-in length
// (nearly 6 s at 7 ms); the lower bound leaves a sixth of that for a
// coarse clock, the signal three seconds for a slow machine.
using Clock = std::chrono::steady_clock;
constexpr auto FIVE_BLANK_SWEEPS = std::chrono::milliseconds(5 * 170 * SWEEP_FRAME_MS);
constexpr auto FIVE_BLANK_SWEEPS_AT_LEAST = FIVE_BLANK_SWEEPS * 5 / 6;
constexpr auto PROMPTLY = std::chrono::seconds(3);
constexpr auto FIVE_BLANK_SWEEPS_AT_MOST = FIVE_BLANK_SWEEPS + std::chrono::seconds(15);

TEST(TerminalConsole, KeysTypedDuringPausesThatShowNothingAreReadOnlyAfterThePauses) {
  Probe probe;
  ASSERT_TRUE(probe.started);
  Clock::time_point typed = Clock::now();
  probe.run.type("\x05xy");
  ASSERT_TRUE(probe.run.wait_for_text("blank sweeps")) << probe.run.screen().text();
  ASSERT_TRUE(probe.wait_for_log("C05 C78 C79 ", FIVE_BLANK_SWEEPS_AT_MOST)) << probe.log();
  EXPECT_GE(Clock::now() - typed, FIVE_BLANK_SWEEPS_AT_LEAST) << "the keys were read before the pauses ended";
  EXPECT_TRUE(probe.run.wait_for_text("keys 3 sweeps 1 ")) << probe.run.screen().text();
}

TEST(TerminalConsole, TheEndAfterPausesThatShowNothingComesAfterThemWithTheLastScreen) {
  Probe probe;
  ASSERT_TRUE(probe.started);
  Clock::time_point typed = Clock::now();
  probe.run.type("\x06");
  std::optional<ExitStatus> status = probe.run.wait_for_exit(FIVE_BLANK_SWEEPS_AT_MOST);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, (ExitStatus{0, 0}));
  EXPECT_GE(Clock::now() - typed, FIVE_BLANK_SWEEPS_AT_LEAST) << "the run ended before its pauses";
  EXPECT_TRUE(probe.run.screen().shows("the end")) << probe.run.screen().text();
  EXPECT_EQ(probe.run.terminal_settings(), probe.run.terminal_settings_before());
}

TEST(TerminalConsole, CtrlCEndsTheRunAsSigintDoesAtAKeyAndDuringPauses) {
  struct Case {
    const char* when;
    std::string_view before;  // typed first, and what the screen then shows
    const char* shown;
  };
  for (const Case& c : {Case{"at a key", "k", "C6B "}, Case{"during pauses", "\x05", "blank sweeps"}}) {
    SCOPED_TRACE(c.when);
    Probe probe;
    ASSERT_TRUE(probe.started);
    probe.run.type(c.before);
    ASSERT_TRUE(probe.run.wait_for_text(c.shown)) << probe.run.screen().text();
    Clock::time_point typed = Clock::now();
    probe.run.type("\x03");
    std::optional<ExitStatus> status = probe.run.wait_for_exit(std::chrono::seconds(20));
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, (ExitStatus{128 + SIGINT, 0}));
    EXPECT_LT(Clock::now() - typed, PROMPTLY);
    EXPECT_EQ(probe.run.terminal_settings(), probe.run.terminal_settings_before());
  }
}

TEST(TerminalConsole, InputThatIsNoKeyRingsTheBell) {
  Probe probe;
  ASSERT_TRUE(probe.started);
  // A raw C1 byte and invalid UTF-8, then a key to show that all was read.
  // One burst rings once, however much of it is refused.
  probe.run.type("\x9b\xff" "k");
  ASSERT_TRUE(probe.wait_for_log("C6B ")) << probe.log();
  EXPECT_EQ(bells_in(probe.run.output()), 1u);
  EXPECT_EQ(probe.log().find("C9B"), std::string::npos);
  // The next burst rings again.
  probe.run.type("\xff" "j");
  ASSERT_TRUE(probe.wait_for_log("C6A ")) << probe.log();
  EXPECT_EQ(bells_in(probe.run.output()), 2u);
  // So does one typed once the answer to the last is on view, while the
  // program is still busy with it (a sweep runs) and has not come back for
  // more: where a burst ends is not a matter of how soon the program looks.
  probe.run.type("\xff\x04");
  ASSERT_TRUE(probe.run.wait_for_text("the sweep runs through this line")) << probe.run.screen().text();
  probe.run.type("\xff" "i");
  ASSERT_TRUE(probe.wait_for_log("C04 C69 ")) << probe.log();
  EXPECT_EQ(bells_in(probe.run.output()), 4u);
}

TEST(TerminalConsole, TheNormalEndLeavesTheLastScreenAndTheCursorAndTheSettings) {
  Probe probe;
  ASSERT_TRUE(probe.started);
  probe.run.type("\x11");
  std::optional<ExitStatus> status = probe.run.wait_for_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, (ExitStatus{0, 0}));
  EXPECT_TRUE(probe.run.screen().shows("console probe"));
  EXPECT_EQ(probe.run.screen().cursor(), (CursorPos{0, 22}));
  EXPECT_TRUE(probe.run.screen().cursor_visible());
  EXPECT_EQ(probe.run.terminal_settings(), probe.run.terminal_settings_before());
}

// Whatever the program waits for when a signal comes, a key, pauses that
// show nothing or the closing pauses, the run ends at once with the signal's
// status and the terminal as it was. Each signal is sent once the wait has
// begun on view; the pauses would last longer than PROMPTLY.
TEST(TerminalConsole, SignalsEndEveryWaitPromptlyWithTheirStatusAndRestoreTheTerminal) {
  struct Case {
    const char* wait;
    const char* keys;   // typed to bring the wait about
    const char* shown;  // on view once it has begun
    std::vector<int> signals;
  };
  const Case cases[] = {
      {"a key wait", "", "keys 0 ", {SIGHUP, SIGTERM, SIGINT, SIGQUIT}},
      {"pauses that show nothing", "\x05", "blank sweeps", {SIGTERM, SIGHUP}},
      {"closing pauses", "\x10", "pausing", {SIGTERM, SIGHUP}},
  };
  for (const Case& c : cases) {
    for (int signal_number : c.signals) {
      SCOPED_TRACE(std::string(c.wait) + ", " + strsignal(signal_number));
      Probe probe;
      ASSERT_TRUE(probe.started);
      probe.run.type(c.keys);
      ASSERT_TRUE(probe.run.wait_for_text(c.shown)) << probe.run.screen().text();
      Clock::time_point sent = Clock::now();
      probe.run.send_signal(signal_number);
      std::optional<ExitStatus> status = probe.run.wait_for_exit(std::chrono::seconds(20));
      ASSERT_TRUE(status.has_value()) << "still running after the signal";
      EXPECT_EQ(*status, (ExitStatus{128 + signal_number, 0}));
      EXPECT_LT(Clock::now() - sent, PROMPTLY) << "the signal waited for the wait to end";
      EXPECT_EQ(probe.run.terminal_settings(), probe.run.terminal_settings_before());
    }
  }
}

// A hang-up ends the run with a failure status, on the probe and on the
// program itself, each hung up once it has drawn its first screen.
TEST(TerminalConsole, AHangUpEndsTheRunWithAFailureStatus) {
  struct Case {
    const char* name;
    HarnessOptions options;
    const char* shown;
  };
  const Case cases[] = {
      {"the probe", probe_options(), "console probe"},
      {"the program in its credits", HarnessOptions{}, "Coded by"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyHarness run(c.options);
    ASSERT_TRUE(run.wait_for_text(c.shown)) << run.screen().text();
    ASSERT_TRUE(run.running());
    run.hang_up();
    std::optional<ExitStatus> status = run.wait_for_exit(std::chrono::seconds(5));
    ASSERT_TRUE(status.has_value()) << "still running after the hang-up";
    EXPECT_TRUE(status->exited()) << "died of signal " << status->signal;
    EXPECT_NE(status->code, 0);
  }
}

TEST(TerminalConsole, ACrashRestoresTheTerminalAndDiesOfItsSignal) {
  Probe probe;
  ASSERT_TRUE(probe.started);
  probe.run.type("\x01");
  std::optional<ExitStatus> status = probe.run.wait_for_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->signal, SIGABRT);
  EXPECT_EQ(probe.run.terminal_settings(), probe.run.terminal_settings_before());
  EXPECT_TRUE(probe.run.screen().cursor_visible());
}

TEST(TerminalConsole, SuspendGivesTheTerminalBackAndResumeRedrawsInFull) {
  Probe probe;
  ASSERT_TRUE(probe.started);
  probe.run.type("m");
  ASSERT_TRUE(probe.wait_for_log("C6D "));
  std::string raw_settings = probe.run.terminal_settings();
  probe.run.send_signal(SIGTSTP);
  EXPECT_TRUE(probe.run.wait_until(
      [&](const VtermScreen&) { return probe.run.terminal_settings() == probe.run.terminal_settings_before(); }))
      << "the terminal stays in raw mode while the program is stopped";
  EXPECT_FALSE(probe.run.terminal_nonblocking()) << "the shell would get a non-blocking terminal";
  // Meanwhile a shell clears the screen.
  probe.run.write_to_terminal("\x1b[H\x1b[2J$ ");
  ASSERT_TRUE(probe.run.wait_until([](const VtermScreen& screen) { return !screen.shows("console probe"); }));
  probe.run.send_signal(SIGCONT);
  EXPECT_TRUE(probe.run.wait_for_text("console probe")) << probe.run.screen().text();
  EXPECT_TRUE(probe.wait_for_log("C6D ")) << probe.log();
  EXPECT_TRUE(probe.run.wait_until([&](const VtermScreen&) { return probe.run.terminal_settings() == raw_settings; }));
  EXPECT_TRUE(probe.run.terminal_nonblocking()) << "its own writes must never block";
  // And it still reads keys.
  probe.run.type("n");
  EXPECT_TRUE(probe.wait_for_log("C6D C6E ")) << probe.log();
  probe.run.send_signal(SIGTERM);
  ASSERT_TRUE(probe.run.wait_for_exit().has_value());
  EXPECT_FALSE(probe.run.terminal_nonblocking()) << "the terminal's flags are given back at the end";
}

// A sweep keeps its deadlines. Stopped from outside (SIGSTOP: the program
// cannot tell a stop from a late wake-up), it finds its frames due at once
// when it goes on and ends the line when the line should have ended, not a
// stop's length later. Stopped by a suspend of its own (SIGTSTP), the time
// stopped is not owed: the line goes on where it was.
TEST(TerminalConsole, ASweepKeepsItsDeadlinesThroughAStopAndOwesNoneOfASuspend) {
  using std::chrono::milliseconds;
  const milliseconds line{170 * SWEEP_FRAME_MS};
  const milliseconds into_line{20 * SWEEP_FRAME_MS};
  const milliseconds stopped = line;
  struct Case {
    const char* what;
    int stop_signal;
    milliseconds earliest, latest;  // from the key to the line's end
  };
  // Ended right after the stop, or a stop's length after the line's end;
  // either way well apart from the other.
  const milliseconds right_after = into_line + stopped;
  for (const Case& c : {Case{"stopped from outside", SIGSTOP, line, right_after + milliseconds{400}},
                        Case{"suspended", SIGTSTP, line + stopped - milliseconds{300}, line + stopped + milliseconds{2000}}}) {
    SCOPED_TRACE(c.what);
    Probe probe;
    ASSERT_TRUE(probe.started);
    auto start = std::chrono::steady_clock::now();
    probe.run.type("\x04");
    ASSERT_TRUE(probe.run.wait_for_text("the sweep runs through this line")) << probe.run.screen().text();
    std::this_thread::sleep_for(into_line);
    probe.run.send_signal(c.stop_signal);
    std::this_thread::sleep_for(stopped);
    probe.run.send_signal(SIGCONT);
    ASSERT_TRUE(probe.run.wait_for_text("keys 1 sweeps 1")) << probe.run.screen().text();
    auto took = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(took, c.earliest);
    EXPECT_LE(took, c.latest);
    probe.run.type("\x11");
    ASSERT_TRUE(probe.run.wait_for_exit().has_value());
  }
}

TEST(TerminalConsole, ATooSmallTerminalShowsTheNoticeAndTheScreenComesBackOnceLargeEnough) {
  Probe probe;
  ASSERT_TRUE(probe.started);
  probe.run.type("r");
  ASSERT_TRUE(probe.wait_for_log("C72 "));
  auto notice_shown = [](const VtermScreen& screen) { return screen.shows("80x24") && !screen.shows("console probe"); };
  auto picture_shown = [&](const VtermScreen& screen) {
    return screen.shows("console probe") && !screen.shows("80x24") && probe.log().find("C72 ") != std::string::npos;
  };
  struct Size {
    int columns, rows;
    bool enough;
  };
  for (Size size : {Size{40, 10, false}, Size{120, 40, true}, Size{79, 25, false}, Size{1, 1, false},
                    Size{80, 24, true}, Size{80, 23, false}, Size{0, 0, true}, Size{200, 20, false},
                    Size{200, 24, true}, Size{200, 30, true}, Size{300, 100, true}, Size{80, 25, true}}) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    probe.run.resize(size.columns, size.rows);
    if (size.enough) {
      EXPECT_TRUE(probe.run.wait_until(picture_shown)) << probe.run.screen().text();
    } else if (size.columns >= 5) {
      EXPECT_TRUE(probe.run.wait_until(notice_shown)) << probe.run.screen().text();
    } else {
      EXPECT_TRUE(probe.run.wait_until([](const VtermScreen& screen) { return !screen.shows("console probe"); }));
    }
  }
  // Keys are read as before.
  probe.run.type("s");
  EXPECT_TRUE(probe.wait_for_log("C72 C73 ")) << probe.log();
}

TEST(TerminalConsole, UnderTheNoticeKeysAreRefusedWithABellABurstButALoneEscGoesThrough) {
  Probe probe;
  ASSERT_TRUE(probe.started);
  probe.run.type("r");
  ASSERT_TRUE(probe.wait_for_log("C72 "));
  probe.run.resize(79, 25);
  ASSERT_TRUE(probe.run.wait_for_text("80x24"));
  std::size_t bells = bells_in(probe.run.output());
  probe.run.type("abc\x1b[A");  // one burst
  EXPECT_TRUE(probe.run.wait_until([&](const VtermScreen&) { return bells_in(probe.run.output()) == bells + 1; }));
  probe.run.type("\x1b");
  probe.run.resize(80, 25);
  EXPECT_TRUE(probe.wait_for_log("C72 C1B ")) << probe.log();
  probe.run.type("s");
  EXPECT_TRUE(probe.wait_for_log("C72 C1B C73 ")) << probe.log();
  EXPECT_EQ(bells_in(probe.run.output()), bells + 1);
}

TEST(TerminalConsole, ADoorOnPipesInACodePage437LocaleTakesBbsKeysAndEndsWithItsInput) {
  HarnessOptions options = probe_options();
  options.door_pipes = true;
  options.cp437_output = true;
  options.environment = {"LC_ALL=C", "TERM=ansi-bbs"};
  Probe probe(options);
  ASSERT_TRUE(probe.started) << probe.run.screen().text();
  probe.run.type("a\x08\x7f\x1b[K\x1b[V\r\n\x82");
  probe.run.close_input();
  std::optional<ExitStatus> status = probe.run.wait_for_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, (ExitStatus{EXIT_INPUT_ENDED, 0}));
  // Everything typed before the end was read first.
  EXPECT_NE(probe.log().find("C61 C08 C08 E4F E49 C0D C82 "), std::string::npos) << probe.log();
  // No byte of the output is a C1 code or 0xFF on such a terminal... but
  // code page 437 bytes 0x80-0xFE are its letters, so only 0xFF is checked.
  EXPECT_EQ(probe.run.output().find('\xff'), std::string::npos);
}

TEST(TerminalConsole, ADoorOnPipesInAUtf8LocaleReadsUtf8) {
  HarnessOptions options = probe_options();
  options.door_pipes = true;
  Probe probe(options);
  ASSERT_TRUE(probe.started) << probe.run.screen().text();
  probe.run.type("\xe2\x96\x91\x1b[A");
  EXPECT_TRUE(probe.wait_for_log("CB0 E48 ")) << probe.log();
  probe.run.type("\x11");
  std::optional<ExitStatus> status = probe.run.wait_for_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, (ExitStatus{0, 0}));
}

}  // namespace
