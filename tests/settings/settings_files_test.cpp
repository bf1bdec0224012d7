// The host's settings file, good and bad, through the real program, the
// reader that shows it back and checks it, and the door wrapper that reads
// it: a file that is wrong stops each at once, the host told its name, the
// line and what is wrong, the caller only that the door is shut; the
// program then has drawn nothing and written nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "settings/build_defaults.h"
#include "tests/support/pty_harness.h"
#include "tests/support/run_directory.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* CREDITS = "Coded by Quenwick [Morvex]";
// All a caller learns of a wrong file: no path, no line, no value of it.
constexpr const char* CLOSED = "\r\nThe application is closed for a moment; please try later.\r\n";
// The exit code expected from the program, the reader and the door wrapper alike when settings are
// refused.
constexpr int BAD_SETTINGS = 2;

// One run of a program on pipes, as a BBS runs a door: what it wrote on
// standard output and on standard error, and how it ended.
struct Ran {
  // Empty while no exit was seen in the time waited. An empty optional equals no ExitStatus, so a
  // program that hangs fails the status checks.
  std::optional<ExitStatus> status;
  std::string out, err;
  // Looked for only when the program outlives the first short wait in run; it stays false for one
  // that ended sooner.
  bool started = false;  // the credits came up
};

class SettingsFiles : public RunDirectoryTest {
 protected:
  void SetUp() override {
    RunDirectoryTest::SetUp();
    fs::create_directory(dir_ / "etc");
    fs::create_directory(dir_ / "work");
  }

  fs::path write_settings(const std::string& text) const {
    fs::path path = dir_ / "etc" / "morvex-apply.conf";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before a program opens it. Truncation removes a longer earlier case. Binary mode and the
    // string's own length carry CR, NUL and byte-order marks through unchanged.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
  }

  // `binary` with `arguments` in the work directory, its standard error
  // into a file; a program that starts is let go at the end of its input.
  Ran run(const std::string& binary, std::vector<std::string> arguments, std::vector<std::string> environment) const {
    const fs::path err = dir_ / "stderr";
    HarnessOptions o;
    o.binary = "/bin/sh";
    o.arguments = {"-c", "err=$1; shift; exec \"$@\" 2>\"$err\"", "sh", err.string(), binary};
    o.arguments.insert(o.arguments.end(), arguments.begin(), arguments.end());
    o.door_pipes = true;
    o.environment = {"LC_ALL=C.UTF-8", "TERM=xterm", "PATH=/usr/bin:/bin"};
    o.environment.insert(o.environment.end(), environment.begin(), environment.end());
    o.working_directory = (dir_ / "work").string();
    Ran ran;
    PtyHarness harness(o);
    ran.status = harness.wait_for_exit(std::chrono::milliseconds(300));
    if (!ran.status) {
      ran.started = harness.wait_for_text(CREDITS);
      harness.close_input();
      ran.status = harness.wait_for_exit();
    }
    ran.out = harness.output();
    std::ifstream in(err, std::ios::binary);
    ran.err.assign(std::istreambuf_iterator<char>(in), {});
    return ran;
  }
  Ran program(const std::string& config) const { return run(MORVEX_BINARY, {}, {"MORVEX_CONFIG=" + config}); }
  Ran reader(const std::string& config, std::vector<std::string> key = {}) const {
    key.insert(key.begin(), "settings");
    return run(MORVEX_REVIEW, key, {"MORVEX_CONFIG=" + config});
  }
  Ran check(const std::string& file) const { return run(MORVEX_REVIEW, {"settings", "--check", file}, {}); }
  bool work_is_empty() const { return fs::is_empty(dir_ / "work"); }
};

// A case the program must accept. values names only the keys the case is about; others in the
// reader's list are not checked.
struct GoodFile {
  const char* name;
  std::string text;
  std::map<std::string, std::string> values;  // as `morvex-review settings` shows them
};

const GoodFile GOOD_FILES[] = {
    {"empty: the defaults of a hosted run, the build's contact block",
     "",
     {{"board_name", std::string(build_defaults::BOARD_NAME)},
      {"board_phone", std::string(build_defaults::BOARD_PHONE)},
      {"portfolio_to", ""},
      {"idle_seconds", "600"},
      {"idle_warning_seconds", "60"},
      {"max_sessions", "32"},
      {"on_arrival", ""},
      {"non_ansi", "plain"}}},
    {"an editor's byte-order mark, comments, blank lines, CR LF, spaces around the = or none",
     "\xef\xbb\xbf# The group's own words\r\n\r\n   # indented comment\r\nboard_name=Loopback Art\r\n"
     "board_label   =   Art WHQ   \r\nlogon_user = guest\r\n; a comment in inih's other style\r\n",
     {{"board_name", "Loopback Art"},
      {"board_label", "Art WHQ"},
      {"logon_user", "guest"},
      {"logon_password", std::string(build_defaults::LOGON_PASSWORD)}}},
    {"every key, each at a limit of its field",
     "board_name = 16 characters ok\nboard_label = 10 chars!!\nboard_phone = 555 867/5309\nlogon_user = 6chars\n"
     "logon_password = \"q\" '\nportfolio_to = https://loopback.example.org/" + std::string(76 - 29, 'p') + "\n"
     "idle_seconds = 86400\nidle_warning_seconds = 86399\nmax_sessions = 10000\n"
     "on_arrival = /usr/local/bin/tell --to=\"art group\" ; logger -t morvex # kept whole\nnon_ansi = refuse\n",
     {{"board_name", "16 characters ok"},
      {"board_label", "10 chars!!"},
      {"board_phone", "555 867/5309"},
      {"logon_user", "6chars"},
      {"logon_password", "\"q\" '"},
      {"portfolio_to", "https://loopback.example.org/" + std::string(76 - 29, 'p')},
      {"idle_seconds", "86400"},
      {"idle_warning_seconds", "86399"},
      {"max_sessions", "10000"},
      {"on_arrival", "/usr/local/bin/tell --to=\"art group\" ; logger -t morvex # kept whole"},
      {"non_ansi", "refuse"}}},
    {"a line ended by a run of carriage returns longer than a line may be",
     "max_sessions = 5" + std::string(300, '\r') + "\nlogon_user = guest\n",
     {{"max_sessions", "5"}, {"logon_user", "guest"}}},
    {"no idle limit, so no warning to come before it; empty texts; leading zeros",
     "idle_seconds = 0\nidle_warning_seconds = 600\nboard_label =\nportfolio_to = \nmax_sessions = 007\n",
     {{"idle_seconds", "0"}, {"idle_warning_seconds", "600"}, {"board_label", ""}, {"max_sessions", "7"}}},
};

TEST_F(SettingsFiles, AGoodFileStartsTheProgramAndTheReaderShowsItsValues) {
  for (const GoodFile& good : GOOD_FILES) {
    SCOPED_TRACE(good.name);
    const std::string config = write_settings(good.text).string();
    Ran started = program(config);
    EXPECT_TRUE(started.started) << started.out << started.err;
    EXPECT_EQ(started.err, "");

    EXPECT_EQ(check(config).out, config + ": good\n");
    Ran shown = reader(config);
    ASSERT_EQ(shown.status, (ExitStatus{0, 0})) << shown.err;
    for (const auto& [key, value] : good.values) {
      EXPECT_NE(("\n" + shown.out).find("\n" + key + " =" + (value.empty() ? "" : " " + value) + "\n"), std::string::npos)
          << key << " in\n" << shown.out;
      EXPECT_EQ(reader(config, {key}).out, value + "\n") << key;
    }
  }
}

// A case that must be refused. line counts from 1 and includes blank and comment lines; problem is
// the text after the path and line number.
struct BadFile {
  const char* name;
  std::string text;
  int line;
  std::string problem;
};

const BadFile BAD_FILES[] = {
    {"a name too long for its field", "board_name = The Velvet Abyss BBS\n", 1,
     "board_name is 20 characters long; the send-to screen has room for 16"},
    {"a label too long", "# ok\nboard_label = Morvex World HQ\n", 2,
     "board_label is 15 characters long; the send-to screen has room for 10"},
    {"a password too long", "logon_password = letmein\n", 1,
     "logon_password is 7 characters long; the send-to screen has room for 6"},
    {"a portfolio address too long for its row", "portfolio_to = " + std::string(77, 'x') + "\n", 1,
     "portfolio_to is 77 characters long; its row has room for 76"},
    {"a letter the screen's code page would have to guess", "board_name = Caf\xc3\xa9 Noir\n", 1,
     "board_name may hold printable ASCII only (letters, digits, spaces, punctuation)"},
    {"a phone without its separators", "board_phone = 5550142600\n", 1,
     "board_phone must be three digits, a separator, three digits, a separator and four digits (like 555-014-2600), "
     "not '5550142600'"},
    {"a phone with a digit for a separator", "\n\nboard_phone = 555101422600\n", 3,
     "board_phone must be three digits, a separator, three digits, a separator and four digits (like 555-014-2600), "
     "not '555101422600'"},
    {"an unknown key after comments", "# settings\n\nboard_colour = red\n", 3, "unknown key 'board_colour'"},
    {"a key in capitals", "BOARD_NAME = Loopback\n", 1, "unknown key 'BOARD_NAME'"},
    {"a line that is no key = value", "board_name = Loopback\njust words\n", 2, "expected key = value (or a # comment)"},
    {"a value continued on an indented line", "on_arrival = mail -s new\n  group@example.org\n", 2,
     "expected key = value (or a # comment)"},
    {"a section", "[door]\nmax_sessions = 4\n", 1, "sections are not used here: write key = value lines only"},
    {"a section behind a byte-order mark", "\xef\xbb\xbf[door]\nmax_sessions = 4\n", 2,
     "sections are not used here: write key = value lines only"},
    {"a value with no key", "= 5\n", 1, "a value with no key before its ="},
    {"a key set twice", "max_sessions = 4\n#\nmax_sessions = 5\n", 3, "max_sessions is set twice (first on line 1)"},
    {"a negative idle limit", "idle_seconds = -5\n", 1, "idle_seconds must be a whole number from 0 to 86400, not '-5'"},
    {"an idle limit with a unit", "idle_seconds = 10m\n", 1, "idle_seconds must be a whole number from 0 to 86400, not '10m'"},
    {"an idle limit past a day", "idle_seconds = 99999999999\n", 1,
     "idle_seconds must be a whole number from 0 to 86400, not '99999999999'"},
    {"no seat at all", "max_sessions = 0\n", 1, "max_sessions must be a whole number from 1 to 10000, not '0'"},
    {"a warning that comes after the limit", "idle_seconds = 30\n", 1,
     "idle_warning_seconds (60) must be less than idle_seconds (30), or 0 for no warning"},
    {"a warning as long as the limit, told at the later line", "idle_warning_seconds = 120\nidle_seconds = 120\n", 2,
     "idle_warning_seconds (120) must be less than idle_seconds (120), or 0 for no warning"},
    {"a line longer than the reader takes", "on_arrival = " + std::string(200, 'x') + "\n", 1,
     "the line is longer than 198 characters"},
    {"a NUL byte", std::string("board_name = a\0b\n", 17), 1, "the line holds a NUL byte"},
    {"a control character in the command", "on_arrival = run\x1b[2J\n", 1, "on_arrival holds a control character"},
    {"a way with callers without ANSI that is neither", "non_ansi = ask\n", 1, "non_ansi must be plain or refuse, not 'ask'"},
};

TEST_F(SettingsFiles, ABadFileStopsTheProgramBeforeItsFirstScreenAndTheReaderAlike) {
  for (const BadFile& bad : BAD_FILES) {
    SCOPED_TRACE(bad.name);
    const std::string config = write_settings(bad.text).string();
    const std::string told = config + ":" + std::to_string(bad.line) + ": " + bad.problem;

    Ran stopped = program(config);
    EXPECT_EQ(stopped.status, (ExitStatus{BAD_SETTINGS, 0}));
    EXPECT_EQ(stopped.err, "morvex-apply: " + told + "\n");
    // Plain words only: not one escape sequence, so nothing was drawn.
    EXPECT_EQ(stopped.out, CLOSED);
    EXPECT_TRUE(work_is_empty()) << "the program wrote a file";

    Ran reading = reader(config);
    EXPECT_EQ(reading.status, (ExitStatus{BAD_SETTINGS, 0}));
    EXPECT_EQ(reading.err, told + "\n");
    EXPECT_EQ(reading.out, "");

    // Checked before it is put in place: the host's line, word for word.
    Ran checked = check(config);
    EXPECT_EQ(checked.status, (ExitStatus{BAD_SETTINGS, 0}));
    EXPECT_EQ(checked.err, told + "\n");
    EXPECT_EQ("morvex-apply: " + checked.err, stopped.err);
    EXPECT_EQ(checked.out, "");
  }
}

// --check takes the file named, not the one the sessions read, and says
// when it is good; without one, the sessions' file, which may be missing.
TEST_F(SettingsFiles, CheckTakesTheFileNamedBeforeItIsPutInPlace) {
  const fs::path in_place = write_settings("max_sessions = 4\n");
  const fs::path edited = dir_ / "etc" / "edited.conf";
  std::ofstream(edited) << "max_sessions = 4\nidle_secnods = 60\n";
  Ran bad = run(MORVEX_REVIEW, {"settings", "--check", edited.string()}, {"MORVEX_CONFIG=" + in_place.string()});
  EXPECT_EQ(bad.status, (ExitStatus{BAD_SETTINGS, 0}));
  EXPECT_EQ(bad.err, edited.string() + ":2: unknown key 'idle_secnods'\n");
  Ran good = run(MORVEX_REVIEW, {"settings", "--check"}, {"MORVEX_CONFIG=" + in_place.string()});
  EXPECT_EQ(good.status, (ExitStatus{0, 0})) << good.err;
  EXPECT_EQ(good.out, in_place.string() + ": good\n");
  Ran missing = check((dir_ / "etc" / "missing.conf").string());
  EXPECT_EQ(missing.status, (ExitStatus{BAD_SETTINGS, 0}));
  EXPECT_EQ(missing.err, (dir_ / "etc" / "missing.conf").string() + ": cannot be read: No such file or directory\n");
  EXPECT_EQ(run(MORVEX_REVIEW, {"settings", "--check", "a", "b"}, {}).status, (ExitStatus{2, 0}));
}

// The sample that `make install` puts in /etc: as shipped it changes
// nothing, and each example in it, uncommented, is a good line.
TEST_F(SettingsFiles, TheShippedSampleIsGoodAsItIsAndWithEveryExampleTakenIn) {
  std::ifstream in(MORVEX_SAMPLE_SETTINGS);
  const std::string sample{std::istreambuf_iterator<char>(in), {}};
  ASSERT_FALSE(sample.empty());
  const std::string defaults = reader(write_settings("").string()).out;
  Ran as_shipped = reader(write_settings(sample).string());
  EXPECT_EQ(as_shipped.status, (ExitStatus{0, 0})) << as_shipped.err;
  EXPECT_EQ(as_shipped.out, defaults);

  std::string taken_in, keys;
  std::istringstream lines(sample);
  for (std::string line; std::getline(lines, line);) {
    std::size_t equals = line.find(" = ");
    bool example = line.size() > 1 && line[0] == '#' && line[1] >= 'a' && line[1] <= 'z' && equals != std::string::npos;
    taken_in += (example ? line.substr(1) : line) + "\n";
    if (example) keys += line.substr(1, equals - 1) + " ";
  }
  EXPECT_EQ(keys, "board_name board_label board_phone logon_user logon_password portfolio_to idle_seconds "
                  "idle_warning_seconds max_sessions max_sessions_per_address max_session_minutes on_arrival non_ansi ");
  Ran every_example = reader(write_settings(taken_in).string());
  EXPECT_EQ(every_example.status, (ExitStatus{0, 0})) << every_example.err;
}

// A file named that cannot be had is as wrong as a bad line, and so is one
// too large to be a settings file, which is not read to its end.
TEST_F(SettingsFiles, ANamedFileThatIsMissingOrNoFileIsRefused) {
  const fs::path large = dir_ / "etc" / "large.conf";
  std::ofstream(large) << std::string(64 * 1024, '#') << "\n";
  const struct {
    std::string path;
    std::string problem;
  } cases[] = {
      {(dir_ / "etc" / "missing.conf").string(), "cannot be read: No such file or directory"},
      {(dir_ / "etc").string(), "is not a regular file"},
      {large.string(), "is larger than 64 KiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Ran stopped = program(c.path);
    EXPECT_EQ(stopped.status, (ExitStatus{BAD_SETTINGS, 0}));
    EXPECT_EQ(stopped.err, "morvex-apply: " + c.path + ": " + c.problem + "\n");
    EXPECT_EQ(stopped.out, CLOSED);
    EXPECT_EQ(reader(c.path).err, c.path + ": " + c.problem + "\n");
  }
}

// On a terminal, where standard error is the caller's screen too (ssh, or
// a run at home), the caller's words come once and the host's not at all:
// the value, which may be a secret, least of all.
TEST_F(SettingsFiles, OnATerminalTheCallerIsToldOnlyThatTheDoorIsShut) {
  const std::string config = write_settings("logon_password = s3cr3tpw\n").string();
  HarnessOptions o = options();
  o.binary = "/bin/sh";
  o.arguments = {"-c", "exec \"$0\" 2>&1", MORVEX_BINARY};
  o.environment.push_back("MORVEX_CONFIG=" + config);
  o.working_directory = (dir_ / "work").string();
  PtyHarness run(o);
  EXPECT_EQ(run.wait_for_exit(), (ExitStatus{BAD_SETTINGS, 0}));
  // The terminal turns each line feed into CR LF: the words are compared.
  EXPECT_NE(run.output().find("The application is closed for a moment; please try later."), std::string::npos)
      << run.output();
  EXPECT_EQ(run.output().find(config), std::string::npos) << run.output();
  EXPECT_EQ(run.output().find("s3cr3tpw"), std::string::npos) << run.output();
  EXPECT_EQ(run.output().find('\x1b'), std::string::npos) << run.output();
}

// ------------------------------------------------------------ the wrapper

class WrapperSettings : public SettingsFiles {
 protected:
  HarnessOptions caller(const std::string& config, const std::string& cap = "") const {
    HarnessOptions o;
    o.binary = MORVEX_DOOR;
    o.door_pipes = true;
    o.environment = {"LC_ALL=C.UTF-8", "TERM=xterm", "PATH=/usr/bin:/bin",
                     "MORVEX_SPOOL=" + (dir_ / "spool").string(), "MORVEX_CONFIG=" + config};
    // Without a cap the variable is left out rather than set empty, so that the file's
    // max_sessions decides.
    if (!cap.empty()) o.environment.push_back("MORVEX_MAX_SESSIONS=" + cap);
    return o;
  }
  // Counts the spool's entries whose names do not begin with a dot. The iterator throws if the
  // spool directory does not exist.
  std::size_t sessions() const {
    std::size_t n = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_ / "spool"))
      n += entry.path().filename().string()[0] != '.';
    return n;
  }
};

// The door reads the file before it takes a seat: the caller is told the
// application is closed, never the host's file or its values, and no session
// is made.
TEST_F(WrapperSettings, ABadFileEndsTheSessionBeforeItBegins) {
  const std::string config = write_settings("max_sessions = 3\nboard_phone = none\n").string();
  Ran door = run(MORVEX_DOOR, {}, {"MORVEX_SPOOL=" + (dir_ / "spool").string(), "MORVEX_CONFIG=" + config});
  EXPECT_EQ(door.status, (ExitStatus{BAD_SETTINGS, 0}));
  const std::string told = config +
                           ":2: board_phone must be three digits, a separator, three digits, a separator and four "
                           "digits (like 555-014-2600), not 'none'";
  EXPECT_EQ(door.out, CLOSED);
  EXPECT_EQ(door.err, "morvex-door: " + told + "\n");
  EXPECT_FALSE(fs::exists(dir_ / "spool") && sessions() > 0);
}

// max_sessions is the cap; MORVEX_MAX_SESSIONS, when set, is above it.
TEST_F(WrapperSettings, TheFilesMaxSessionsIsTheCapUnlessTheEnvironmentSaysOtherwise) {
  const std::string config = write_settings("max_sessions = 1\n").string();
  // Stays in scope to the end of the test and so holds the only seat the file allows while the
  // next two callers try.
  PtyHarness first(caller(config));
  ASSERT_TRUE(first.wait_for_text(CREDITS)) << first.output();

  PtyHarness busy(caller(config));
  // The settings are good and only a seat is lacking, so the code differs from BAD_SETTINGS.
  EXPECT_EQ(busy.wait_for_exit(), (ExitStatus{75, 0}));
  EXPECT_EQ(busy.output(), "\r\nEvery line is busy, try later.\r\n");

  PtyHarness second(caller(config, "2"));
  EXPECT_TRUE(second.wait_for_text(CREDITS)) << second.output();
  // The first and the second caller; the one turned away has left no session behind.
  EXPECT_EQ(sessions(), 2u);
}

}  // namespace
