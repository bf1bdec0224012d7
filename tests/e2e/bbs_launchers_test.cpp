// Each BBS as its own code starts a door, played against the real wrapper: a
// telnet caller on 127.0.0.1, the drop file that BBS writes where it writes
// it, and the command line taken from the README's recipe itself, so that a
// recipe that is wrong fails here. Then the BBS must get its node back.
//
//   Synchronet  src/sbbs3/xtrn.cpp: forkpty at the caller's size, TERM from
//               ExternalTermANSI (pc3), chdir to the start-up directory, the
//               line split at blanks; SIGHUP when the caller hangs up.
//   ENiGMA½     core/door.js: node-pty at the caller's size, cwd the
//               directory of cmd, args as configured; SIGHUP on disconnect.
//   Magicka     src/doors.c runexternal: system("Command node socket"), the
//               socket inherited, the BBS waiting and reading nothing.
//   Maximus NG  src/max/core/max_xtrn.c Outside: the arguments split at
//               blanks, spawned with the session socket kept, stdio as it is.
#include "tests/hosting/telnet_caller.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
// termios's, not telnet's.
#undef ECHO
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/hosting/loopback.h"
#include "tests/support/golden_application.h"
#include "tests/support/own_settings.h"
#include "tests/support/run_directory.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace golden;
using Clock = std::chrono::steady_clock;

const std::string DOOR = (fs::path(MORVEX_BINARY).parent_path() / "morvex-door").string();
const std::string INSTALLED_DOOR = "/usr/local/bin/morvex-door";
constexpr const char* MENU = "A P P L i C A T i O N  G E N E R A T O R";
constexpr const char* FIRST_QUESTION = "What is your real name?";
constexpr const char* ESSAY_SCREEN = "Now, tell us why you want to join Morvex";
constexpr const char* RECEIVED = "Your application has been received and is with Morvex now.";
constexpr const char* FAREWELL = "thank you for applying!";
constexpr const char* TIME_WARNING = "Your time is nearly up";

std::string readme() {
  std::ifstream in(fs::path(MORVEX_TEST_FIXTURES) / ".." / ".." / ".." / "docs" / "bbs-doors.md", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text after `after` (searched from `from`) up to `end`.
std::string between(const std::string& text, const std::string& from, const std::string& after,
                    const std::string& end) {
  std::size_t at = text.find(from);
  if (at == std::string::npos) return "";
  at = text.find(after, at);
  if (at == std::string::npos) return "";
  at += after.size();
  return text.substr(at, text.find(end, at) - at);
}

void replace_all(std::string& text, const std::string& what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

std::vector<std::string> split_at_blanks(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line + " ") {
    if (c == ' ' || c == '\n') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

std::string command(unsigned char verb, unsigned char option) {
  return {static_cast<char>(telnet::IAC), static_cast<char>(verb), static_cast<char>(option)};
}

void copy_fixture(const std::string& name, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(fs::path(MORVEX_TEST_FIXTURES) / "drop_files" / "bbs" / name, to,
                fs::copy_options::overwrite_existing);
}

// The caller's line as a BBS has it once the caller has logged on: telnet
// set up (the BBS echoes, a character at a time, 8 bits).
class Line {
 public:
  explicit Line(const LoopbackListener& listener) {
    int connection = connect_to_loopback(listener.port());
    if (connection < 0) throw std::runtime_error("cannot connect");
    socket_ = listener.accept_within(10'000);
    if (socket_ < 0) throw std::runtime_error("not accepted");
    caller_ = std::make_unique<TelnetCaller>(connection, TelnetTerminal{});
    using namespace telnet;
    send(command(WILL, ECHO) + command(WILL, SGA) + command(DO, SGA) + command(WILL, BINARY) + command(DO, BINARY));
    caller_->wait_until([](const VtermScreen&) { return false; }, 200ms);
    char buffer[512];
    pollfd ready{socket_, POLLIN, 0};
    while (poll(&ready, 1, 100) > 0 && recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
    flags_ = fcntl(socket_, F_GETFL);
  }
  ~Line() {
    if (socket_ >= 0) close(socket_);
  }
  TelnetCaller& caller() { return *caller_; }
  int socket() const { return socket_; }
  int flags_before() const { return flags_; }
  void send(const std::string& bytes) const { ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

 private:
  std::unique_ptr<TelnetCaller> caller_;
  int socket_ = -1;
  int flags_ = 0;
};

// A door process the BBS started, and its end.
struct Door {
  pid_t pid = -1;
  int master = -1;  // a stdio door's pseudo-terminal
  std::optional<ExitStatus> status;
  std::thread relay;
  std::atomic<bool> hung_up{false};

  ~Door() {
    if (pid > 0 && !status) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (relay.joinable()) relay.join();
    if (master >= 0) close(master);
  }
  bool wait(TelnetCaller& caller, std::chrono::milliseconds timeout = 15s) {
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!status && Clock::now() < deadline) {
      int raw = 0;
      if (waitpid(pid, &raw, WNOHANG) == pid) {
        status = WIFEXITED(raw) ? ExitStatus{WEXITSTATUS(raw), 0} : ExitStatus{-1, WTERMSIG(raw)};
        break;
      }
      caller.wait_until([](const VtermScreen&) { return false; }, 20ms);
    }
    return status.has_value();
  }
};

void exec_with(const std::vector<std::string>& argv_strings, const std::vector<std::string>& environment) {
  std::vector<std::string> a = argv_strings, e = environment;
  std::vector<char*> argv, envp;
  for (std::string& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (std::string& s : e) envp.push_back(s.data());
  envp.push_back(nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(argv[0], argv.data(), envp.data());
  _exit(127);
}

// A stdio door as Synchronet and ENiGMA run one: on a pseudo-terminal of the
// caller's 80x25, in `directory`, its standard error into `log` (Synchronet
// reads it into its log; node-pty gives it the terminal), the BBS relaying
// the line: telnet taken out of what the caller types (CR NUL and CR LF
// made CR), 0xFF doubled in what the door writes; SIGHUP when the caller
// hangs up.
void start_stdio_door(Door& door, Line& line, const std::vector<std::string>& argv, const fs::path& directory,
                      const std::vector<std::string>& environment, const fs::path& log) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int slave = -1;
  ASSERT_EQ(openpty(&door.master, &slave, nullptr, nullptr, &size), 0);
  int error_log = log.empty() ? -1 : open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  door.pid = fork();
  ASSERT_GE(door.pid, 0);
  if (door.pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(error_log >= 0 ? error_log : slave, STDERR_FILENO);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    if (chdir(directory.c_str()) != 0) _exit(126);
    exec_with(argv, environment);
  }
  close(slave);
  if (error_log >= 0) close(error_log);
  door.relay = std::thread([&door, socket = line.socket()] {
    bool after_cr = false;
    int iac = 0;  // 1: IAC seen, 2: a verb's option to come, 3: in a subnegotiation, 4: IAC in it
    for (;;) {
      pollfd fds[2] = {{socket, POLLIN, 0}, {door.master, POLLIN, 0}};
      if (poll(fds, 2, 100) < 0) return;
      unsigned char buffer[4096];
      if (fds[0].revents) {
        ssize_t got = recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0) {
          door.hung_up = true;
          kill(door.pid, SIGHUP);
          return;
        }
        std::string keys;
        for (ssize_t i = 0; i < got; ++i) {
          unsigned char c = buffer[i];
          if (iac == 1) {
            iac = c == telnet::IAC ? 0 : c == telnet::SB ? 3 : c >= 251 ? 2 : 0;
            if (c == telnet::IAC) keys += static_cast<char>(c);
            continue;
          }
          if (iac == 2) {
            iac = 0;
            continue;
          }
          if (iac >= 3) {
            iac = iac == 4 && c == telnet::SE ? 0 : c == telnet::IAC ? 4 : 3;
            continue;
          }
          if (c == telnet::IAC) {
            iac = 1;
            continue;
          }
          if (after_cr && (c == 0 || c == '\n')) {
            after_cr = false;
            continue;
          }
          after_cr = c == '\r';
          keys += static_cast<char>(c);
        }
        if (!keys.empty() && write(door.master, keys.data(), keys.size()) < 0) return;
      }
      if (fds[1].revents) {
        ssize_t got = read(door.master, buffer, sizeof buffer);
        if (got <= 0) return;  // the door has gone
        std::string out;
        for (ssize_t i = 0; i < got; ++i) {
          out += static_cast<char>(buffer[i]);
          if (buffer[i] == telnet::IAC) out += static_cast<char>(buffer[i]);
        }
        ::send(socket, out.data(), out.size(), MSG_NOSIGNAL);
      }
    }
  });
}

// A socket door: the caller's socket as `handle`, without close-on-exec,
// standard input /dev/null and output and error into `log`.
void start_socket_door(Door& door, Line& line, const std::vector<std::string>& argv, int handle,
                       const std::vector<std::string>& environment, const fs::path& log) {
  int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int output = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  door.pid = fork();
  ASSERT_GE(door.pid, 0);
  if (door.pid == 0) {
    int socket = fcntl(line.socket(), F_DUPFD_CLOEXEC, 64);
    dup2(null, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    dup2(socket, handle);
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != handle) close(fd);
    exec_with(argv, environment);
  }
  close(null);
  close(output);
}

struct Application {
  std::string start = "\rab\r";
  std::string answers;
  std::string essay;
  std::string file;
};
Application artist() {
  std::vector<Answer> answers;
  answer(application_form().common, true, COMMON_TEXTS, "nnn", FOLLOW_UP_TEXTS, answers);
  for (const Answer& a : role_answers(1)) answers.push_back(a);
  const std::vector<std::string> essay = {"Why I want to join:", "art, mostly."};
  Application application;
  for (const Answer& a : answers) application.answers += a.keys;
  for (const std::string& row : essay) application.essay += row + "\r";
  application.essay += "\x1a";
  application.file = on_disk(HEADER + records(answers) + essay_block(essay));
  return application;
}

class BbsLauncher : public RunDirectoryTest {
 protected:
  fs::path spool() const { return dir_ / "spool"; }
  // What the BBS gives its doors, and settings of the test's own: never the host's.
  std::vector<std::string> environment(const std::string& term) const {
    return with_own_settings({"PATH=/usr/bin:/bin", "TERM=" + term, "LC_ALL=C.UTF-8", "MORVEX_SPOOL=" + spool().string()});
  }
  std::string application_file() const {
    if (!fs::exists(spool())) return "";
    for (const fs::directory_entry& session : fs::directory_iterator(spool())) {
      if (session.path().filename().string()[0] == '.') continue;
      std::ifstream in(session.path() / ("ab" + suffix(1)), std::ios::binary);
      return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    return "";
  }
  static std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // The caller applies, leaves the door, and the node is the BBS's again:
  // the door ended well, the caller still on the line, which is as the BBS
  // had it and carries what the BBS sends next.
  void apply_and_come_back(Line& line, Door& door, const std::string& log) {
    TelnetCaller& caller = line.caller();
    const Application application = artist();
    ASSERT_TRUE(caller.wait_for_text(MENU, 20s)) << caller.screen().text() << file_text(log);
    caller.type(application.start);
    ASSERT_TRUE(caller.wait_for_text(FIRST_QUESTION)) << caller.screen().text();
    caller.type(application.answers);
    ASSERT_TRUE(caller.wait_for_text(ESSAY_SCREEN)) << caller.screen().text();
    caller.type(application.essay);
    ASSERT_TRUE(caller.wait_for_text(RECEIVED, 40s)) << caller.screen().text();
    caller.type(" ");
    ASSERT_TRUE(caller.wait_until([](const VtermScreen& s) { return s.shows(MENU) && !s.shows(RECEIVED); }));
    caller.type("\x1b");
    ASSERT_TRUE(caller.wait_for_text(FAREWELL)) << caller.screen().text();
    ASSERT_TRUE(door.wait(caller)) << "the door still runs after the farewell";
    EXPECT_EQ(*door.status, (ExitStatus{0, 0})) << file_text(log);
    EXPECT_EQ(application_file(), application.file);
    if (door.relay.joinable()) door.relay.join();
    EXPECT_FALSE(door.hung_up);
    EXPECT_FALSE(caller.closed());
    EXPECT_EQ(fcntl(line.socket(), F_GETFL), line.flags_before());
    line.send("\x1b[2J\x1b[HBack at the BBS");
    EXPECT_TRUE(caller.wait_for_text("Back at the BBS")) << caller.screen().text();
  }

  LoopbackListener listener_;
};

// Synchronet's line: `*Command Line* to` the recipe's, %f the node's
// DOOR32.SYS.
std::vector<std::string> synchronet_command(const fs::path& drop) {
  std::string line = between(readme(), "**Synchronet**", "*Command Line* to\n`", "`");
  replace_all(line, INSTALLED_DOOR, DOOR);
  replace_all(line, "%f", drop.string());
  return split_at_blanks(line);
}

// Every line the door wrote where the BBS keeps its log: the log's own.
void expect_log_lines_only(const std::string& logged) {
  EXPECT_TRUE(std::regex_match(logged, std::regex("(morvex-door: [ -~]*\n)*"))) << logged;
}

TEST_F(BbsLauncher, SynchronetRunsItAsANativeStdioDoorOnAPseudoTerminal) {
  const fs::path node = dir_ / "sbbs" / "node3";
  copy_fixture("synchronet/node3/DOOR32.SYS", node / "DOOR32.SYS");
  // Time enough to apply: 45 minutes, as tleft/60 writes them.
  std::string text = file_text(node / "DOOR32.SYS");
  replace_all(text, "\n50\n0\n", "\n50\n45\n");
  std::ofstream(node / "DOOR32.SYS", std::ios::binary) << text;
  const std::vector<std::string> argv = synchronet_command(node / "DOOR32.SYS");
  ASSERT_EQ(argv.size(), 4u) << "the README's Synchronet command line";
  fs::create_directories(dir_ / "sbbs" / "xtrn" / "morvex");
  Line line(listener_);
  Door door;
  start_stdio_door(door, line, argv, dir_ / "sbbs" / "xtrn" / "morvex", environment("pc3"), dir_ / "err-pipe");
  ASSERT_FALSE(HasFatalFailure());
  apply_and_come_back(line, door, (dir_ / "err-pipe").string());
}

// 45 seconds left is a 0 in DOOR32.SYS: the warning at once, and a hang-up
// is a SIGHUP from Synchronet that ends the door.
TEST_F(BbsLauncher, SynchronetsCallerWithUnderAMinuteIsWarnedAtOnceAndItsHangUpEndsTheDoor) {
  const fs::path node = dir_ / "sbbs" / "node3";
  copy_fixture("synchronet/node3/DOOR32.SYS", node / "DOOR32.SYS");
  fs::create_directories(dir_ / "sbbs" / "xtrn" / "morvex");
  Line line(listener_);
  Door door;
  start_stdio_door(door, line, synchronet_command(node / "DOOR32.SYS"), dir_ / "sbbs" / "xtrn" / "morvex",
                   environment("pc3"), dir_ / "err-pipe");
  ASSERT_FALSE(HasFatalFailure());
  TelnetCaller& caller = line.caller();
  ASSERT_TRUE(caller.wait_for_text(TIME_WARNING, 20s)) << caller.screen().text() << file_text(dir_ / "err-pipe");
  caller.hang_up();
  ASSERT_TRUE(door.wait(caller)) << "the door still runs after the hang-up";
  EXPECT_TRUE(door.hung_up);
  EXPECT_NE(door.status->code, 0);
}

TEST_F(BbsLauncher, EnigmaRunsItWithAbracadabraOnAPseudoTerminal) {
  const std::string text = readme();
  std::string cmd = between(text, "doorMorvexApply: {", "cmd: ", "\n");
  const std::string args = between(text, "doorMorvexApply: {", "args: [", "]");
  ASSERT_EQ(cmd, INSTALLED_DOOR) << "the README's ENiGMA cmd";
  const fs::path drop = dir_ / "enigma" / "drop" / "node5" / "door32.sys";
  copy_fixture("enigma/drop/node5/door32.sys", drop);
  std::vector<std::string> argv = {DOOR};
  for (std::size_t at = args.find('\''); at != std::string::npos; at = args.find('\'', args.find('\'', at + 1) + 1)) {
    std::string arg = args.substr(at + 1, args.find('\'', at + 1) - at - 1);
    replace_all(arg, "{dropFilePath}", drop.string());
    argv.push_back(arg);
  }
  ASSERT_EQ(argv.size(), 4u) << args;
  Line line(listener_);
  Door door;
  // cwd: the directory of cmd, where ENiGMA starts a door it gives none.
  start_stdio_door(door, line, argv, fs::path(DOOR).parent_path(), environment("xterm"), {});
  ASSERT_FALSE(HasFatalFailure());
  apply_and_come_back(line, door, "");
}

TEST_F(BbsLauncher, MagickaRunsItsScriptWithTheNodeAndTheSocketAndWaits) {
  const std::string text = readme();
  std::string script = between(text, "**Magicka**", "```sh\n", "```");
  ASSERT_NE(script.find("#!/bin/sh"), std::string::npos) << "the README's Magicka script";
  const fs::path bbs = dir_ / "MagickaBBS";
  replace_all(script, INSTALLED_DOOR, DOOR);
  replace_all(script, "/path/to/MagickaBBS", bbs.string());
  fs::create_directories(bbs / "doors");
  std::ofstream(bbs / "doors" / "morvex.sh", std::ios::binary) << script;
  fs::permissions(bbs / "doors" / "morvex.sh", fs::perms::owner_all);
  // Node 2, the socket 7, as the fixture names it.
  copy_fixture("magicka/node2/door32.sys", bbs / "node2" / "door32.sys");
  Line line(listener_);
  Door door;
  // system(): /bin/sh -c "Command node socket".
  start_socket_door(door, line, {"/bin/sh", "-c", (bbs / "doors" / "morvex.sh").string() + " 2 7"}, 7,
                    environment("xterm"), dir_ / "bbs-output");
  ASSERT_FALSE(HasFatalFailure());
  apply_and_come_back(line, door, (dir_ / "bbs-output").string());
  // Standard output and error are one file there: the BBS's log gets the
  // door's log lines, and nothing of the caller's screen.
  expect_log_lines_only(file_text(dir_ / "bbs-output"));
}

TEST_F(BbsLauncher, MaximusNgRunsItAsADoor32DoorFromItsNodesTempFolder) {
  // The block's one line, indented in its list item.
  std::string arguments = between(readme(), "**Maximus NG**", "```\n", "\n");
  ASSERT_NE(arguments.find("%K"), std::string::npos) << "the README's Maximus NG arguments";
  const fs::path temp = dir_ / "max" / "temp";
  replace_all(arguments, INSTALLED_DOOR, DOOR);
  replace_all(arguments, "/var/max/temp/", temp.string() + "/");
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02x", 12);  // %K: task 12
  replace_all(arguments, "%K", hex);
  copy_fixture("maximus/temp/node0c/door32.sys", temp / "node0c" / "door32.sys");
  Line line(listener_);
  Door door;
  start_socket_door(door, line, split_at_blanks(arguments), 5, environment("xterm"), dir_ / "max-output");
  ASSERT_FALSE(HasFatalFailure());
  apply_and_come_back(line, door, (dir_ / "max-output").string());
  // Standard output and error are one file there: the BBS's log gets the
  // door's log lines, and nothing of the caller's screen.
  expect_log_lines_only(file_text(dir_ / "max-output"));
}

}  // namespace
