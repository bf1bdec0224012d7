// A BBS's drop file through the real door wrapper and the real program on
// plain pipes, as a BBS runs a stdio door: the session named by the node,
// the caller's note beside the applications, the time left and the node in
// the program's environment; a caller without ANSI and a drop file that is
// wrong told in one plain line, with nothing left behind.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <utility>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fixture_file.h"
#include "tests/support/pty_harness.h"
#include "tests/support/run_directory.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string DOOR = MORVEX_DOOR;
constexpr const char* CREDITS = "Coded by Quenwick [Morvex]";
constexpr const char* NOT_ANSI_LINE = "\r\nSorry, this door needs an ANSI terminal.\r\n";
// The host's settings of one that turns callers without ANSI away.
const std::string REFUSE = "non_ansi = refuse\n";
constexpr const char* BAD_DROP_FILE_LINE = "\r\nThis door cannot start: its drop file is wrong. Please tell the sysop.\r\n";

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fixture of tests/support/fixtures/drop_files with the lines given (by
// number, from 1) set to their values, CR LF ended, as the BBS wrote it.
std::string fixture_with(const std::string& name, std::vector<std::pair<std::size_t, std::string>> changes = {}) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : read_fixture("drop_files/" + name)) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  for (const auto& [number, value] : changes) lines.at(number - 1) = value;
  std::string text;
  for (const std::string& one : lines) text += one + "\r\n";
  return text;
}

// The processes `pid` has started and not yet seen end.
std::string children_of(pid_t pid) {
  return read_all("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
}

class DoorDropFile : public RunDirectoryTest {
 protected:
  fs::path spool() const { return dir_ / "spool"; }
  fs::path errors() const { return dir_ / "errors"; }

  // The wrapper on pipes with `--dropfile` naming `name` in the test's
  // directory, holding `text`; its standard error into errors().
  // `settings`, when given, is the host's settings file's text.
  HarnessOptions door_with(const std::string& name, const std::string& text, const std::string& settings = {}) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    HarnessOptions o;
    o.binary = "/bin/sh";
    o.arguments = {"-c", "exec \"$0\" \"$@\" 2>\"$ERRORS\"", DOOR, "--dropfile", (dir_ / name).string()};
    o.door_pipes = true;
    o.environment = {"LC_ALL=C.UTF-8", "TERM=xterm", "PATH=/usr/bin:/bin", "MORVEX_SPOOL=" + spool().string(),
                     "MORVEX_CHARSET=utf8", "ERRORS=" + errors().string()};
    if (!settings.empty()) {
      std::ofstream(dir_ / "host.conf") << settings;
      o.environment.push_back("MORVEX_CONFIG=" + (dir_ / "host.conf").string());
    }
    return o;
  }

  // The sessions in the spool, by name.
  std::vector<std::string> sessions() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(spool(), error))
      if (!entry.path().filename().string().starts_with(".")) names.push_back(entry.path().filename().string());
    return names;
  }
};

TEST_F(DoorDropFile, EachKindNamesTheSessionByItsNodeAndGivesTheProgramItsTimeLeftAndTheGroupTheCaller) {
  struct Case {
    const char* name;
    std::string text;
    const char* node;  // "": none
    const char* seconds;
    const char* caller_txt;
  };
  const Case cases[] = {
      {"door32.sys", fixture_with("door32.sys", {{1, "0"}}), "3", "2700",
       "drop_file = DOOR32.SYS\nnode = 3\nalias = annie\nreal_name = Ann Other\nbbs = Mystic 1.12 A48\n"
       "time_left_seconds = 2700\nansi = yes\n"},
      {"DOOR.SYS", fixture_with("door.sys"), "5", "2700",
       "drop_file = DOOR.SYS\nnode = 5\nalias = annie\nreal_name = Ann Other\nbbs =\ntime_left_seconds = 2700\nansi = yes\n"},
      {"dorinfo3.def", fixture_with("dorinfo3.def"), "3", "1500",
       "drop_file = DORINFOx.DEF\nnode = 3\nalias =\nreal_name = ANN OTHER\nbbs = THE VELVET ABYSS\n"
       "time_left_seconds = 1500\nansi = yes\n"},
      {"chain.txt", fixture_with("chain.txt"), "4", "1800",
       "drop_file = CHAIN.TXT\nnode = 4\nalias = annie\nreal_name = Ann Other\nbbs = Abyss WWIV\n"
       "time_left_seconds = 1800\nansi = yes\n"},
      // Node 0 is the sysop's console, or none said: the session has no
      // node in its name, the program none in its environment.
      {"DOOR32.SYS", fixture_with("door32.sys", {{1, "0"}, {11, "0"}}), "",
       "2700",
       "drop_file = DOOR32.SYS\nnode =\nalias = annie\nreal_name = Ann Other\nbbs = Mystic 1.12 A48\n"
       "time_left_seconds = 2700\nansi = yes\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyHarness run(door_with(c.name, c.text));
    ASSERT_TRUE(run.wait_for_text(CREDITS, 20s)) << run.output() << read_all(errors());

    const std::vector<std::string> names = sessions();
    ASSERT_EQ(names.size(), 1u);
    const std::string suffix = *c.node ? "-node" + std::string(c.node) : "";
    EXPECT_TRUE(names[0].ends_with(suffix) && names[0].find("-node") == (*c.node ? names[0].size() - suffix.size()
                                                                                 : std::string::npos))
        << names[0];
    EXPECT_EQ(read_all(spool() / names[0] / "caller.txt"), c.caller_txt);

    // One process a caller: the door runs the application itself, its time
    // limit the drop file's (caller.txt's time_left_seconds).
    EXPECT_EQ(children_of(run.pid()), "") << "the door started a process of its own";

    // Nothing saved: the caller's note alone does not keep the session.
    run.hang_up();
    ASSERT_TRUE(run.wait_for_exit(20s).has_value());
    EXPECT_EQ(sessions(), std::vector<std::string>{}) << "a session that saved nothing was left";
  }
}

// With non_ansi = refuse, whatever the kind says of a plain-text terminal,
// the caller reads one line of ASCII, the BBS's log the reason, and nothing
// is left in the spool.
TEST_F(DoorDropFile, WithNonAnsiRefuseACallerWithoutAnsiIsToldInOnePlainLineAndTheDoorEndsWithStatus1) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"door32.sys", fixture_with("door32.sys", {{1, "0"}, {10, "0"}})},
      {"door.sys", fixture_with("door.sys", {{20, "NG"}})},
      {"DORINFO3.DEF", fixture_with("dorinfo3.def", {{10, "0"}})},
      {"CHAIN.TXT", fixture_with("chain.txt", {{14, "0"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyHarness run(door_with(c.name, c.text, REFUSE));
    std::optional<ExitStatus> status = run.wait_for_exit(20s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, (ExitStatus{1, 0}));
    EXPECT_EQ(run.output(), NOT_ANSI_LINE);
    const std::string logged = read_all(errors());
    const std::string reason = "morvex-apply: the drop file says the caller's terminal takes no ANSI\n";
    EXPECT_TRUE(logged.starts_with(reason) || logged.find("\n" + reason) != std::string::npos) << logged;
    EXPECT_EQ(sessions(), std::vector<std::string>{});
  }
}

// On a socket door the caller's line is the socket, not the door's
// standard output, which is the BBS's: the line goes there.
TEST_F(DoorDropFile, WithNonAnsiRefuseOnASocketDoorTheCallerWithoutAnsiIsToldOnTheSocket) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  constexpr int HANDED_DOWN = 50;  // clear of what the harness and the wrapper use
  ASSERT_EQ(dup2(ends[1], HANDED_DOWN), HANDED_DOWN);  // without close-on-exec: the door inherits it
  close(ends[1]);
  std::optional<ExitStatus> status;
  std::string output;
  {
    PtyHarness run(
        door_with("DOOR32.SYS", fixture_with("door32.sys", {{2, std::to_string(HANDED_DOWN)}, {10, "0"}}), REFUSE));
    close(HANDED_DOWN);
    status = run.wait_for_exit(20s);
    output = run.output();
  }
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, (ExitStatus{1, 0}));
  std::string on_socket;
  char buffer[256];
  for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;) on_socket.append(buffer, static_cast<std::size_t>(got));
  close(ends[0]);
  EXPECT_EQ(on_socket, NOT_ANSI_LINE);
  EXPECT_EQ(output, "") << "the BBS's own standard output got the caller's line";
  EXPECT_EQ(sessions(), std::vector<std::string>{});
}

TEST_F(DoorDropFile, ADropFileThatIsMissingOfNoKnownKindOrWrongIsRefusedWithStatus2BeforeASessionIsMade) {
  struct Case {
    const char* name;
    std::optional<std::string> text;  // nothing: no such file
    const char* reason;
  };
  const Case cases[] = {
      {"DOOR32.SYS", std::nullopt, "DOOR32.SYS: No such file or directory"},
      {"EXITINFO.BBS", "whatever\r\n", "EXITINFO.BBS: not a drop file this door reads"},
      {"door.sys", fixture_with("door.sys", {{20, "XX"}}), "door.sys: line 20 (graphics mode) must be GR, NG, 7E or RIP, not 'XX'"},
      {"door32.sys", "", "door32.sys: line 1 (comm type) is missing"},
      {"chain.txt", fixture_with("chain.txt", {{16, "\x1b[31mlots"}}), "chain.txt: line 16 (seconds left) must be a number, not '?[31mlots'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HarnessOptions o = door_with(c.name, c.text.value_or(""));
    if (!c.text) fs::remove(dir_ / c.name);
    PtyHarness run(o);
    std::optional<ExitStatus> status = run.wait_for_exit(20s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, (ExitStatus{2, 0}));
    EXPECT_EQ(run.output(), BAD_DROP_FILE_LINE);
    const std::string logged = read_all(errors());
    EXPECT_TRUE(logged.starts_with("morvex-door: " + dir_.string() + "/")) << logged;
    EXPECT_NE(logged.find(c.reason), std::string::npos) << logged;
    EXPECT_EQ(logged.find('\x1b'), std::string::npos) << "a control byte of the file reached the log";
    EXPECT_EQ(sessions(), std::vector<std::string>{});
  }
}

}  // namespace
