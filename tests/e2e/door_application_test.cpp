// The real program as a BBS runs it: a door on plain pipes in a locale that is
// not UTF-8, typed at with the keys a BBS caller's terminal sends, its raw
// code page 437 output decoded into a terminal emulator. Each screen is
// compared, cell for cell and colour for colour, with what the same keys make
// of the text memory when the program runs in process; the file it leaves is
// compared with its golden bytes.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "terminal/terminal_profile.h"
#include "tests/app/app_session.h"
#include "tests/support/golden_application.h"
#include "tests/support/pty_harness.h"

namespace {

// What a caller types at one screen: the bytes their terminal sends, and the
// PC keys the program must make of them.
struct Typing {
  std::string bytes;
  std::vector<KeyEvent> keys;

  Typing& text(std::string_view characters) {
    bytes += characters;
    for (char c : characters) keys.push_back({false, static_cast<std::uint8_t>(c)});
    return *this;
  }
  // Enter as CR NUL (telnet), CR LF or a lone CR: one Enter each.
  Typing& enter(std::string_view sent = "\r") {
    bytes += sent;
    keys.push_back({false, KEY_ENTER});
    return *this;
  }
  Typing& backspace(char sent) {
    bytes += sent;
    keys.push_back({false, 8});
    return *this;
  }
  Typing& control(char code) {
    bytes += code;
    keys.push_back({false, static_cast<std::uint8_t>(code)});
    return *this;
  }
  Typing& extended(std::string_view sequence, std::uint8_t scan_code) {
    bytes += sequence;
    keys.push_back({true, scan_code});
    return *this;
  }
};

const std::string CR_NUL("\r\0", 2);
// Backspace comes as 0x08 from BBS terminals and as DEL from PuTTY and
// telnet clients; both take a character back.
constexpr char BBS_BACKSPACE = 0x08, DEL_BACKSPACE = 0x7F;
// The BBS terminals' own forms, and the ANSI arrows they share with xterm.
constexpr std::string_view BBS_HOME = "\x1b[H", BBS_END = "\x1b[K", BBS_INSERT = "\x1b[@", BBS_DELETE = "\x1b[3~",
                           ANSI_RIGHT = "\x1b[C", ANSI_LEFT = "\x1b[D";

Typing typed() { return {}; }

// A writer's whole application, screen by screen, through every kind of key a
// BBS terminal sends. The answers' text is in `golden_file` below.
std::vector<Typing> writer_application() {
  std::vector<Typing> screens;
  screens.push_back(typed().extended(ANSI_RIGHT, scan::RIGHT).extended(ANSI_RIGHT, scan::RIGHT)
                        .extended(ANSI_LEFT, scan::LEFT).extended(ANSI_RIGHT, scan::RIGHT).enter(CR_NUL));
  screens.push_back(typed().text("AB").enter("\r\n"));                          // the abbreviation
  screens.push_back(typed().text("Ann Otg").backspace(DEL_BACKSPACE).text("her").enter(CR_NUL));
  screens.push_back(typed().text("annie").enter("\r\n"));
  for (std::string_view answer : {"1975-04-01", "555-0100", "", "Caf\x82 Row 1", "Springfield", "USA",
                                  "ann@example.org", "486DX2-66", "14.4k", "VGA"})
    screens.push_back(typed().text(answer).enter(CR_NUL));
  screens.push_back(typed().text("y"));  // SysOp: its board's four questions follow
  for (std::string_view answer : {"The Pit", "555-0199", "28.8k", "none"}) screens.push_back(typed().text(answer).enter());
  screens.push_back(typed().enter(CR_NUL));  // Programming: the Enter itself is the answer, and no
  screens.push_back(typed().text("n"));      // NUL may be left over for this question
  for (std::string_view answer : {"mostly", "none", "Lem", "at night", "none", "a sonnet"})
    screens.push_back(typed().text(answer).enter(CR_NUL));
  // The essay: insert mode at first, the BBS Home, End, Insert and Delete.
  screens.push_back(typed()
                        .text("Hello world").extended(BBS_HOME, scan::HOME).text("Say: ")
                        .extended(BBS_END, scan::END).enter(CR_NUL)
                        .text("second row").backspace(BBS_BACKSPACE).backspace(DEL_BACKSPACE)
                        .extended(BBS_INSERT, scan::INSERT).extended(BBS_HOME, scan::HOME).text("S").enter("\r\n")
                        .text("xyz").extended(BBS_HOME, scan::HOME).extended(BBS_DELETE, scan::DELETE)
                        .control(KEY_CTRL_Z));
  screens.push_back(typed().text(" "));  // the send-to screen
  screens.push_back(typed().control(KEY_ESC));  // the menu again: the farewell
  return screens;
}

// The answers as the keys above make them: the Backspace taken back, the
// CP437 letter kept as its byte, the Enter at a yes/no question recorded as
// its CR.
std::string golden_file() {
  return golden::on_disk(golden::HEADER +
                         "Real Name           : Ann Other"
                         "\nHandle              : annie"
                         "\nDoB                 : 1975-04-01"
                         "\nData Phone #        : 555-0100"
                         "\nVoice Phone #       : "
                         "\nAddress [1/3]       : Caf\x82 Row 1"
                         "\nAddress [2/3]       : Springfield"
                         "\nAddress [3/3]       : USA"
                         "\nInternet Address    : ann@example.org"
                         "\nType Of Computer    : 486DX2-66"
                         "\nModem               : 14.4k"
                         "\nVideo Card          : VGA"
                         "\nSysOp               : y"
                         "\n\tBoard's Name            : The Pit"
                         "\n\tBoard's Primary Phone # : 555-0199"
                         "\n\tBoard's Highest Speed   : 28.8k"
                         "\n\tNUP/Other Info          : none"
                         "\nProgramming Experien: \r"
                         "\nPart Of Another Grou: n"
                         "\nAre You Sane        : mostly"
                         "\nUrges That Overtake : none"
                         "\nFavorite Authors    : Lem"
                         "\nOften Gets Inspired : at night"
                         "\nClasses Taken       : none"
                         "\nBest Piece          : a sonnet" +
                         golden::essay_block({"Say: Hello world", "Second r", "yz"}));
}

// What each screen must show when its keys are typed, and at the end: the
// same keys played through the program in process.
struct ExpectedRun {
  std::vector<TextScreen> screens;
  TextScreen last{};
  int status = -1;
};

ExpectedRun play_in_process(const std::vector<Typing>& screens) {
  ExpectedRun expected;
  ScriptedConsole console;
  std::vector<std::size_t> first_keys;
  std::size_t count = 0;
  for (const Typing& typing : screens) {
    first_keys.push_back(count);
    for (KeyEvent key : typing.keys) key.extended ? console.extended(key.code) : console.key(key.code);
    count += typing.keys.size();
  }
  TextScreen on_view{};
  std::size_t taken = 0, next_screen = 0;
  console.on_present = [&](const TextScreen& screen, WaitKind) { on_view = screen; };
  console.on_key = [&](KeyEvent) {
    if (next_screen < first_keys.size() && first_keys[next_screen] == taken) {
      expected.screens.push_back(on_view);
      ++next_screen;
    }
    ++taken;
  };
  expected.status = run_program_in_process(console);
  expected.last = text_screen;
  return expected;
}

const TerminalProfile& bbs_profile() {
  static const TerminalProfile profile = choose_terminal_profile(false, false, "ansi-bbs", "").profile;
  return profile;
}

HarnessOptions door_options(const std::filesystem::path& directory) {
  HarnessOptions options;
  options.door_pipes = true;
  options.cp437_output = true;
  options.environment = {"LC_ALL=C", "TERM=ansi-bbs", "PATH=/usr/bin:/bin"};
  options.working_directory = directory;
  return options;
}

// The closing screens take several seconds of sweeps and pauses before the
// send-to screen; the wait allows for a slow, busy machine on top.
constexpr std::chrono::seconds SCREEN_TIMEOUT{40};

bool wait_for_screen(PtyHarness& door, const TextScreen& expected) {
  return door.wait_until(
      [&](const VtermScreen& screen) {
        return screen_differences(screen, expected, bbs_profile()).empty() && screen.cursor() == expected.cursor;
      },
      SCREEN_TIMEOUT);
}

class DoorApplication : public AppSession {
 protected:
  void SetUp() override {
    AppSession::SetUp();
    door_dir_ = dir_ / "door";
    std::filesystem::create_directory(door_dir_);
  }
  std::string door_file(const std::string& name) const { return file_bytes((door_dir_ / name).string()); }
  std::filesystem::path door_dir_;
};

TEST_F(DoorApplication, AWholeApplicationTypedAtWithBbsKeysShowsEveryScreenAndLeavesItsFile) {
  const std::vector<Typing> screens = writer_application();
  const ExpectedRun expected = play_in_process(screens);
  ASSERT_EQ(expected.status, 0);
  ASSERT_EQ(expected.screens.size(), screens.size());
  ASSERT_EQ(file_bytes("ab-lit.app"), golden_file()) << "the keys do not make the application this test expects";

  PtyHarness door(door_options(door_dir_));
  for (std::size_t i = 0; i < screens.size(); ++i) {
    SCOPED_TRACE("screen " + std::to_string(i) + ", before typing " + ::testing::PrintToString(screens[i].bytes));
    ASSERT_TRUE(wait_for_screen(door, expected.screens[i]))
        << shows_text_screen(door.screen(), expected.screens[i], bbs_profile()).message() << "cursor at "
        << door.screen().cursor().x << "," << door.screen().cursor().y;
    door.type(screens[i].bytes);
  }
  std::optional<ExitStatus> status = door.wait_for_exit(SCREEN_TIMEOUT);
  ASSERT_TRUE(status.has_value()) << "still running after the farewell";
  EXPECT_EQ(*status, (ExitStatus{0, 0}));
  EXPECT_TRUE(shows_text_screen(door.screen(), expected.last, bbs_profile()));
  EXPECT_EQ(door_file("ab-lit.app"), golden_file());
  // A BBS terminal takes 0xFF for a telnet command: it is never sent raw.
  EXPECT_EQ(door.output().find('\xff'), std::string::npos);
}

// A caller who drops the line mid-application: whichever way the BBS tells
// the door, every answer given so far is in the file.
TEST_F(DoorApplication, AHangUpMidApplicationKeepsEveryAnswer) {
  struct Case {
    const char* how;
    int signal_number;  // 0: the input pipe closes
    ExitStatus status;
  };
  const Case cases[] = {
      {"SIGHUP", SIGHUP, {exit_status_for_signal(SIGHUP), 0}},
      {"SIGTERM", SIGTERM, {exit_status_for_signal(SIGTERM), 0}},
      {"the pipe closing", 0, {EXIT_INPUT_ENDED, 0}},
  };
  std::vector<Typing> screens = writer_application();
  screens.resize(6);  // the menu, the abbreviation and four answers; then the next question
  const ExpectedRun expected = play_in_process(screens);
  const std::string answered = file_bytes("ab-lit.app");
  ASSERT_EQ(answered, golden_file().substr(0, answered.size()));
  ASSERT_NE(answered.find("555-0100"), std::string::npos);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    std::filesystem::remove(door_dir_ / "ab-lit.app");
    PtyHarness door(door_options(door_dir_));
    for (std::size_t i = 0; i < screens.size(); ++i) {
      ASSERT_TRUE(wait_for_screen(door, expected.screens[i])) << "screen " << i;
      door.type(screens[i].bytes);
    }
    // The next question is up: the last answer has been taken.
    ASSERT_TRUE(wait_for_screen(door, expected.last)) << door.screen().text();
    if (c.signal_number != 0) {
      door.send_signal(c.signal_number);
    } else {
      door.close_input();
    }
    std::optional<ExitStatus> status = door.wait_for_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, c.status);
    EXPECT_EQ(door_file("ab-lit.app"), answered);
  }
}

}  // namespace
