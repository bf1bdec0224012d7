// The door as a socket door: a BBS's node takes the caller's telnet
// connection, sets the line up, writes a DOOR32.SYS of comm type 2 naming
// the socket and starts the real wrapper with the socket inherited under
// that number, as Mystic, Talisman, Magicka and Maximus NG do. The caller is
// the project's BBS terminal (raw code page 437, CR NUL for Enter).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
#include "tests/hosting/telnet_caller.h"
#include "tests/support/golden_application.h"
#include "tests/support/own_settings.h"
#include "tests/support/run_directory.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace golden;
using Clock = std::chrono::steady_clock;

const std::string DOOR = (fs::path(MORVEX_BINARY).parent_path() / "morvex-door").string();
constexpr const char* MENU = "A P P L i C A T i O N  G E N E R A T O R";
constexpr const char* FIRST_QUESTION = "What is your real name?";
constexpr const char* ESSAY_SCREEN = "Now, tell us why you want to join Morvex";
// The wrapper's sessions are hosted: the last screen says the group has it.
constexpr const char* RECEIVED = "Your application has been received and is with Morvex now.";
constexpr const char* FAREWELL = "thank you for applying!";
const std::string CR_NUL("\r\0", 2);

std::string with_enter(const std::string& keys, const std::string& enter) {
  std::string out;
  for (char c : keys) out += c == '\r' ? enter : std::string(1, c);
  return out;
}

std::string command(unsigned char verb, unsigned char option) {
  return {static_cast<char>(telnet::IAC), static_cast<char>(verb), static_cast<char>(option)};
}

// The node of a BBS that runs socket doors, for one caller.
class BbsNode {
 public:
  // Takes the caller's connection and sets the line up as a BBS does before
  // its menus: the server echoes, one character at a time, 8 bits both ways.
  BbsNode(const LoopbackListener& listener, TelnetTerminal terminal = {}) {
    int connection = connect_to_loopback(listener.port());
    if (connection < 0) throw std::runtime_error("cannot connect to the test's own listener");
    socket_ = listener.accept_within(10'000);
    if (socket_ < 0) throw std::runtime_error("the connection was not accepted");
    caller_ = std::make_unique<TelnetCaller>(connection, terminal);
    using namespace telnet;
    send_raw(command(WILL, ECHO) + command(WILL, SGA) + command(DO, SGA) + command(WILL, BINARY) +
             command(DO, BINARY));
    // The terminal's answers, read and done with before the door starts.
    caller_->wait_until([](const VtermScreen&) { return false; }, 200ms);
    drain();
  }
  ~BbsNode() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (socket_ >= 0) close(socket_);
  }
  BbsNode(const BbsNode&) = delete;
  BbsNode& operator=(const BbsNode&) = delete;

  TelnetCaller& caller() { return *caller_; }

  // Writes DOOR32.SYS into `drop_dir` naming descriptor `handle` and runs
  // the wrapper with `arguments` and `--dropfile` on it, the socket as
  // `handle`, standard input /dev/null and standard output and error into a
  // file, as a BBS that runs as a service has them; or with standard input
  // and output closed, as some BBSes leave them.
  // `emulation` and `minutes` are the drop file's lines 10 and 9.
  void start_door(const fs::path& drop_dir, int handle, std::vector<std::string> arguments,
                  std::vector<std::string> environment, bool standard_io_closed = false,
                  const std::string& emulation = "1", const std::string& minutes = "45") {
    const fs::path drop = drop_dir / "DOOR32.SYS";
    std::ofstream(drop, std::ios::binary) << "2\r\n" << handle << "\r\n38400\r\nTest BBS 1.0\r\n1\r\nAnn Other\r\nannie\r\n20\r\n"
                                          << minutes << "\r\n" << emulation << "\r\n3\r\n";
    standard_output_ = drop_dir / "door-output";
    arguments.insert(arguments.begin(), DOOR);
    arguments.push_back("--dropfile");
    arguments.push_back(drop.string());
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    environment = with_own_settings(std::move(environment));
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int output = open(standard_output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(null, 0);
    ASSERT_GE(output, 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      setsid();
      // The socket first, to a number clear of what is moved below.
      int socket = fcntl(socket_, F_DUPFD_CLOEXEC, 64);
      dup2(null, STDIN_FILENO);
      dup2(output, STDOUT_FILENO);
      dup2(output, STDERR_FILENO);
      dup2(socket, handle);  // without close-on-exec: the door inherits it
      if (standard_io_closed) {
        close(STDIN_FILENO);
        close(STDOUT_FILENO);
      }
      // Nothing else of the test's goes with it: a copy of the caller's
      // end would keep the connection up after a hang-up.
      for (int fd = 3; fd < 1024; ++fd)
        if (fd != handle) close(fd);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(null);
    close(output);
  }

  std::optional<ExitStatus> wait_for_door(std::chrono::milliseconds timeout = 10s) {
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!status_ && Clock::now() < deadline) {
      int raw = 0;
      if (waitpid(pid_, &raw, WNOHANG) == pid_) {
        status_ = WIFEXITED(raw) ? ExitStatus{WEXITSTATUS(raw), 0} : ExitStatus{-1, WTERMSIG(raw)};
        break;
      }
      caller_->wait_until([](const VtermScreen&) { return false; }, 20ms);
    }
    return status_;
  }

  // What the door wrote on the standard output and error the BBS gave it.
  std::string door_output() const {
    std::ifstream in(standard_output_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The node's own end of the line, once the door has ended.
  int socket() const { return socket_; }
  // The BBS hangs up on its caller once the door is done.
  void close_line() {
    close(socket_);
    socket_ = -1;
  }
  void send_raw(const std::string& bytes) const {
    ASSERT_EQ(send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }

 private:
  void drain() const {
    char buffer[512];
    pollfd ready{socket_, POLLIN, 0};
    while (poll(&ready, 1, 100) > 0 && recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
  }

  std::unique_ptr<TelnetCaller> caller_;
  int socket_ = -1;
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
  fs::path standard_output_;
};

// The application typed at the door: the common questions with a CP437
// non-breaking space (0xFF, telnet's IAC) in the real name, the artist's,
// and an essay; Enter as CR NUL for the answers and CR LF in the essay.
struct Application {
  std::string start = with_enter("\rab\r", CR_NUL);
  std::string answers;
  std::string first_answers;  // the first four
  std::string essay;
  std::string file;
  std::string file_after_first_answers;
};
Application artist_with_a_non_breaking_space() {
  std::vector<std::string> texts = COMMON_TEXTS;
  texts[0] = "Ann\xFFOther";
  std::vector<Answer> answers;
  answer(application_form().common, true, texts, "nnn", FOLLOW_UP_TEXTS, answers);
  for (const Answer& a : role_answers(1)) answers.push_back(a);
  const std::vector<std::string> essay = {"Why I want to join:", "art, mostly."};
  Application application;
  for (const Answer& a : answers) application.answers += with_enter(a.keys, CR_NUL);
  for (std::size_t i = 0; i < 4; ++i) application.first_answers += with_enter(answers[i].keys, CR_NUL);
  for (const std::string& row : essay) application.essay += row + "\r\n";
  application.essay += "\x1a";
  application.file = on_disk(HEADER + records(answers) + essay_block(essay));
  const std::vector<Answer> first(answers.begin(), answers.begin() + 4);
  application.file_after_first_answers = on_disk(HEADER + records(first) + answers[4].label);
  return application;
}

class SocketDoor : public RunDirectoryTest {
 protected:
  fs::path spool() const { return dir_ / "spool"; }
  std::vector<std::string> environment(const char* locale) const {
    return {"PATH=/usr/bin:/bin", "TERM=xterm", locale, "MORVEX_SPOOL=" + spool().string()};
  }
  std::string application_file() const {
    for (const fs::directory_entry& session : fs::directory_iterator(spool())) {
      if (session.path().filename().string()[0] == '.') continue;
      std::ifstream in(session.path() / ("ab" + suffix(1)), std::ios::binary);
      return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    return "";
  }
  LoopbackListener listener_;
};

// Descriptor 3 and 9 are those the wrapper uses for itself unless it takes
// care; a BBS hands down whatever number its socket has.
TEST_F(SocketDoor, AWholeApplicationOverTheCallersSocketLeavesItsFileAndTheLineToTheBbs) {
  for (int handle : {3, 9, 17}) {
    SCOPED_TRACE("socket as descriptor " + std::to_string(handle));
    fs::remove_all(spool());
    const Application application = artist_with_a_non_breaking_space();
    BbsNode node(listener_);
    TelnetCaller* caller = &node.caller();
    // A BBS run as a service in a UTF-8 locale: the recipe's --cp437 decides.
    node.start_door(dir_, handle, {"--cp437"}, environment("LC_ALL=C.UTF-8"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(caller->wait_for_text(MENU, 20s)) << caller->screen().text() << node.door_output();
    // The door asked for the window and kept what the BBS set up.
    EXPECT_TRUE(caller->our_option(telnet::NAWS));
    EXPECT_TRUE(caller->his_option(telnet::ECHO));
    EXPECT_TRUE(caller->his_option(telnet::BINARY));
    caller->type(application.start);
    ASSERT_TRUE(caller->wait_for_text(FIRST_QUESTION)) << caller->screen().text();
    caller->type(application.answers);
    ASSERT_TRUE(caller->wait_for_text(ESSAY_SCREEN)) << caller->screen().text();
    caller->type(application.essay);
    ASSERT_TRUE(caller->wait_for_text(RECEIVED, 40s)) << caller->screen().text();
    caller->type(" ");
    ASSERT_TRUE(caller->wait_until([](const VtermScreen& s) { return s.shows(MENU) && !s.shows(RECEIVED); }));
    caller->type("\x1b");
    ASSERT_TRUE(caller->wait_for_text(FAREWELL)) << caller->screen().text();

    std::optional<ExitStatus> status = node.wait_for_door();
    ASSERT_TRUE(status.has_value()) << "the door still runs after the farewell";
    EXPECT_EQ(*status, (ExitStatus{0, 0})) << node.door_output();
    EXPECT_EQ(application_file(), application.file);
    // The BBS's standard output is not the caller's: it gets the log's lines
    // alone, since it is standard error too.
    const std::string logged = node.door_output();
    EXPECT_TRUE(std::regex_match(logged, std::regex("(morvex-door: [ -~]*\n)*"))) << logged;
    // Raw code page 437: no UTF-8 box drawing went down the line.
    EXPECT_EQ(caller->data().find("\xE2\x95"), std::string::npos);
    EXPECT_NE(caller->data().find('\xDB'), std::string::npos);

    // The line is the BBS's again, as it handed it over: blocking, and the
    // caller still connected and reading.
    EXPECT_FALSE(caller->closed());
    EXPECT_EQ(fcntl(node.socket(), F_GETFL) & O_NONBLOCK, 0);
    node.send_raw("\x1b[2J\x1b[HBack at the BBS");
    EXPECT_TRUE(caller->wait_for_text("Back at the BBS")) << caller->screen().text();
  }
}

// A caller the BBS says has no ANSI gets the plain run on the socket: the
// same application, the same file, in lines of text; a host that sets
// non_ansi = refuse turns them away in one line, as before.
TEST_F(SocketDoor, ACallerWithoutAnsiAppliesInPlainLinesUnlessTheHostRefusesThem) {
  const Application application = artist_with_a_non_breaking_space();
  {
    BbsNode node(listener_);
    TelnetCaller* caller = &node.caller();
    node.start_door(dir_, 5, {"--cp437"}, environment("LC_ALL=C.UTF-8"), false, "0");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(caller->wait_for_text("Q. Quit", 20s)) << caller->data() << node.door_output();
    caller->type(with_enter("1\rab\r", CR_NUL) + application.answers);
    ASSERT_TRUE(caller->wait_for_text("Line 1:")) << caller->data();
    caller->type(application.essay);
    ASSERT_TRUE(caller->wait_for_text("Press any key to return to the menu.")) << caller->data();
    EXPECT_NE(caller->data().find(RECEIVED), std::string::npos);
    caller->type(" q");
    ASSERT_TRUE(caller->wait_for_text("Thank you for applying!")) << caller->data();
    std::optional<ExitStatus> status = node.wait_for_door();
    ASSERT_TRUE(status.has_value()) << caller->data();
    EXPECT_EQ(*status, (ExitStatus{0, 0})) << node.door_output();
    EXPECT_TRUE(caller->data().ends_with("Thank you for applying!\r\n")) << caller->data();
    EXPECT_EQ(caller->data().find('\x1b'), std::string::npos) << "an escape sequence went down the line";
    EXPECT_EQ(application_file(), application.file);
    const std::string logged = node.door_output();
    EXPECT_TRUE(std::regex_match(logged, std::regex("(morvex-door: [ -~]*\n)*"))) << logged;
    EXPECT_NE(logged.find(", mode plain"), std::string::npos) << logged;
  }
  fs::remove_all(spool());
  const fs::path settings = dir_ / "refuse.conf";
  std::ofstream(settings) << "non_ansi = refuse\n";
  BbsNode node(listener_);
  std::vector<std::string> refusing = environment("LC_ALL=C.UTF-8");
  refusing.push_back("MORVEX_CONFIG=" + settings.string());
  node.start_door(dir_, 5, {"--cp437"}, refusing, false, "0");
  ASSERT_FALSE(HasFatalFailure());
  std::optional<ExitStatus> status = node.wait_for_door(20s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, (ExitStatus{1, 0}));
  EXPECT_TRUE(node.caller().wait_for_text("Sorry, this door needs an ANSI terminal.")) << node.caller().data();
}

// The caller's window comes by NAWS: too small, the notice; larger, the
// screen. Without a code page set and in the C locale the door asks the
// caller's terminal over telnet, as it would on a terminal. The BBS has
// closed the door's standard input and output.
TEST_F(SocketDoor, TheWindowSizeComesByNawsAndTheTerminalIsAskedItsCodePageOverTelnet) {
  BbsNode node(listener_, {"ansi", 40, 12, true});
  TelnetCaller* caller = &node.caller();
  node.start_door(dir_, 5, {}, environment("LC_ALL=C"), true);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(caller->wait_for_text("80x24", 20s)) << caller->screen().text() << node.door_output();
  caller->resize(80, 25);
  ASSERT_TRUE(caller->wait_for_text(MENU, 20s)) << caller->screen().text();
  EXPECT_NE(caller->data().find("\x1b[6n"), std::string::npos) << "the terminal was not asked";
  EXPECT_EQ(caller->data().find("\xE2\x95"), std::string::npos) << "a code page 437 terminal got UTF-8";
  caller->type("\x1b");
  ASSERT_TRUE(caller->wait_for_text(FAREWELL)) << caller->screen().text();
  std::optional<ExitStatus> status = node.wait_for_door();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, (ExitStatus{0, 0}));
}

// Hang-up is the socket closing: the door ends at once, and every answer
// given is in the file. A terminal that asks to compress what it types is
// dropped as if it had hung up.
TEST_F(SocketDoor, TheCallerDroppingTheLineMidQuestionKeepsEveryAnswer) {
  for (bool compressing : {false, true}) {
    SCOPED_TRACE(compressing ? "the terminal starts compressing its keys" : "the caller hangs up");
    fs::remove_all(spool());
    const Application application = artist_with_a_non_breaking_space();
    BbsNode node(listener_);
    TelnetCaller* caller = &node.caller();
    node.start_door(dir_, 4, {"--cp437"}, environment("LC_ALL=C.UTF-8"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(caller->wait_for_text(MENU, 20s)) << caller->screen().text() << node.door_output();
    caller->type(application.start);
    ASSERT_TRUE(caller->wait_for_text(FIRST_QUESTION)) << caller->screen().text();
    caller->type(application.first_answers);
    const Clock::time_point deadline = Clock::now() + 10s;
    while (application_file() != application.file_after_first_answers && Clock::now() < deadline)
      caller->wait_until([](const VtermScreen&) { return false; }, 20ms);
    ASSERT_EQ(application_file(), application.file_after_first_answers);
    EXPECT_NE(application_file().find("Ann\xFFOther"), std::string::npos) << "0xFF is one byte in the file";

    if (compressing) {
      using namespace telnet;
      caller->send_raw(std::string{static_cast<char>(IAC), static_cast<char>(SB), '\x56', static_cast<char>(IAC),
                                   static_cast<char>(SE)} +
                       "\x78\x9c\xcb\x48\xcd\xc9\xc9\x07\x00");
    } else {
      caller->hang_up();
    }
    std::optional<ExitStatus> status = node.wait_for_door();
    ASSERT_TRUE(status.has_value()) << "the door still runs after the caller has gone";
    EXPECT_EQ(*status, (ExitStatus{1, 0}));
    EXPECT_EQ(application_file(), application.file_after_first_answers);
  }
}

// A BBS that runs its doors on standard input and output writes a handle
// of its own: its node's socket, which the door was not given, or the
// door's standard output (Mystic on Unix); a local caller has comm type 0.
// The door is a stdio door then, on pipes.
TEST_F(SocketDoor, ADropFileNamingNoSocketTheDoorHoldsLeavesAStdioDoor) {
  for (const char* lines_1_and_2 : {"2\r\n1\r\n", "2\r\n0\r\n", "2\r\n8\r\n", "0\r\n0\r\n"}) {
    SCOPED_TRACE(lines_1_and_2);
    std::ofstream(dir_ / "door32.sys", std::ios::binary)
        << lines_1_and_2 << "38400\r\nTest BBS 1.0\r\n1\r\nAnn Other\r\nannie\r\n20\r\n45\r\n1\r\n3\r\n";
    HarnessOptions options;
    options.binary = DOOR;
    options.arguments = {"--cp437", "--dropfile", (dir_ / "door32.sys").string()};
    options.environment = environment("LC_ALL=C.UTF-8");
    options.door_pipes = true;
    options.cp437_output = true;
    PtyHarness run(options);
    ASSERT_TRUE(run.wait_for_text(MENU, 20s)) << run.screen().text();
    run.type("\x1b");
    std::optional<ExitStatus> status = run.wait_for_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, (ExitStatus{0, 0}));
  }
}

}  // namespace

namespace {

// Every caller the door turns away hears why on their own line, the socket,
// in plain words; the BBS's standard output gets none of it.
TEST_F(SocketDoor, ACallerTurnedAwayHearsWhyOnTheSocket) {
  std::ofstream(dir_ / "bad.conf") << "idle_secnods = 60\n";
  std::ofstream(dir_ / "refuse.conf") << "non_ansi = refuse\n";
  std::ofstream(dir_ / "a-file") << "not a directory\n";
  // Every seat of a spool of one taken, as by a door on another node.
  fs::create_directories(dir_ / "full" / ".seats");
  const int seat = open((dir_ / "full" / ".seats" / "1").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(seat, 0);
  ASSERT_EQ(flock(seat, LOCK_EX), 0);
  struct Case {
    const char* why;
    std::vector<std::string> environment;
    std::string emulation, minutes;
    int status;
    const char* told;
    const char* reason;
  };
  const Case cases[] = {
      {"every line busy", {"MORVEX_SPOOL=" + (dir_ / "full").string(), "MORVEX_MAX_SESSIONS=1"}, "1", "45", 75,
       "Every line is busy, try later.", "busy: every seat of "},
      {"the settings wrong", {"MORVEX_CONFIG=" + (dir_ / "bad.conf").string()}, "1", "45", 2,
       "The application is closed for a moment; please try later.",
       "bad.conf:1: unknown key 'idle_secnods'"},
      {"the drop file wrong", {}, "1", "lots", 2,
       "This door cannot start: its drop file is wrong. Please tell the sysop.",
       "line 9 (time left in minutes) must be a number, not 'lots'"},
      {"nowhere to keep the session", {"MORVEX_SPOOL=" + (dir_ / "a-file" / "spool").string()}, "1", "45", 1,
       "This door cannot take applications now. Please tell the sysop.",
       "cannot be written"},
      {"no ANSI, and the host refuses plain terminals", {"MORVEX_CONFIG=" + (dir_ / "refuse.conf").string()}, "0",
       "45", 1, "Sorry, this door needs an ANSI terminal.", "refused: no ANSI terminal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    BbsNode node(listener_);
    // The case's own first: the first of two the same is the one taken.
    std::vector<std::string> environment = c.environment;
    for (const char* more : {"PATH=/usr/bin:/bin", "TERM=xterm", "LC_ALL=C.UTF-8"}) environment.push_back(more);
    environment.push_back("MORVEX_SPOOL=" + spool().string());
    node.start_door(dir_, 12, {"--cp437"}, environment, false, c.emulation, c.minutes);
    ASSERT_FALSE(HasFatalFailure());
    std::optional<ExitStatus> status = node.wait_for_door(20s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, (ExitStatus{c.status, 0}));
    EXPECT_TRUE(node.caller().wait_for_text(c.told)) << node.caller().screen().text();
    EXPECT_EQ(node.caller().data().find('\x1b'), std::string::npos) << "more than plain words went down the line";
    const std::string logged = node.door_output();
    EXPECT_EQ(logged.find(c.told), std::string::npos) << "the BBS's standard output got the caller's words";
    // The reason is the host's: in its log, never on the caller's screen.
    EXPECT_NE(logged.find(c.reason), std::string::npos) << logged;
    EXPECT_EQ(node.caller().data().find("bad.conf"), std::string::npos);
  }
  close(seat);
}

// The host's command gets none of the BBS's descriptors, the caller's socket
// on 12 least of all: when the BBS hangs up after the door the caller's
// connection closes at once, however long the command takes. The log names
// the caller by the socket's own peer.
TEST_F(SocketDoor, TheSocketIsClosedBeforeOnArrivalAndTheCallerLeavesWithTheSession) {
  const fs::path record = dir_ / "descriptors";
  std::ofstream(dir_ / "arrival.conf") << "on_arrival = for fd in /proc/$$/fd/*; do readlink $fd; done >"
                                       << record.string() << ".new; mv " << record.string() << ".new "
                                       << record.string() << "; sleep 5; :\n";
  const Application application = artist_with_a_non_breaking_space();
  BbsNode node(listener_);
  TelnetCaller* caller = &node.caller();
  std::vector<std::string> environment = this->environment("LC_ALL=C.UTF-8");
  environment.push_back("MORVEX_CONFIG=" + (dir_ / "arrival.conf").string());
  node.start_door(dir_, 12, {"--cp437"}, environment);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(caller->wait_for_text(MENU, 20s)) << caller->screen().text() << node.door_output();
  caller->type(application.start);
  ASSERT_TRUE(caller->wait_for_text(FIRST_QUESTION)) << caller->screen().text();
  caller->type(application.first_answers);
  caller->type("\x03");  // Ctrl-C: the application ends with what it has
  std::optional<ExitStatus> status = node.wait_for_door(20s);
  ASSERT_TRUE(status.has_value());
  node.close_line();
  EXPECT_TRUE(caller->wait_for_close(2s)) << "something the door started still holds the caller's socket";

  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!fs::exists(record) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
  std::ifstream in(record);
  std::vector<std::string> open_files;
  for (std::string file; std::getline(in, file);) open_files.push_back(file);
  // /dev/null, what it writes for the log, and whatever the shell opened for itself.
  ASSERT_FALSE(open_files.empty()) << "on_arrival did not run";
  for (const std::string& file : open_files) {
    EXPECT_FALSE(file.starts_with("socket:")) << "on_arrival inherited a socket";
    EXPECT_EQ(file.find("/.seats/"), std::string::npos) << "on_arrival holds a seat: " << file;
  }
  EXPECT_NE(node.door_output().find("started: caller 127.0.0.1 port "), std::string::npos) << node.door_output();
}

}  // namespace
