#include "tests/hosting/hosting_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <thread>

#include "tests/support/own_settings.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// mkdtemp writes the chosen name over the six X's in place, so the pattern must be a writable
// string, and it holds the real path afterwards.
TempDir::TempDir(const char* prefix) {
  std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

CommandResult run_command(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                          std::chrono::milliseconds timeout, std::string_view input) {
  std::vector<std::string> args = argv, env = with_own_settings(environment);
  std::vector<char*> arg_pointers, env_pointers;
  for (std::string& a : args) arg_pointers.push_back(a.data());
  for (std::string& e : env) env_pointers.push_back(e.data());
  arg_pointers.push_back(nullptr);
  env_pointers.push_back(nullptr);

  int to_child[2], from_child[2];
  if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // A session of its own: no terminal, and one signal ends the group.
    setsid();
    dup2(to_child[0], STDIN_FILENO);
    dup2(from_child[1], STDOUT_FILENO);
    dup2(from_child[1], STDERR_FILENO);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    execve(arg_pointers[0], arg_pointers.data(), env_pointers.data());
    _exit(127);
  }
  close(to_child[0]);
  close(from_child[1]);
  // A child that does not read its input must not hold this one up.
  fcntl(to_child[1], F_SETFL, O_NONBLOCK);
  [[maybe_unused]] ssize_t ignored = write(to_child[1], input.data(), input.size());
  close(to_child[1]);

  CommandResult result;
  const Clock::time_point deadline = Clock::now() + timeout;
  int output = from_child[0];
  while (output >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd fd{output, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[4096];
    ssize_t got = read(output, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      close(output);
      output = -1;
      break;
    }
    result.output.append(buffer, static_cast<std::size_t>(got));
  }
  int raw = 0;
  for (;;) {
    pid_t got = waitpid(pid, &raw, WNOHANG);
    if (got == pid) {
      if (WIFEXITED(raw)) result.status = ExitStatus{WEXITSTATUS(raw), 0};
      if (WIFSIGNALED(raw)) result.status = ExitStatus{-1, WTERMSIG(raw)};
      break;
    }
    if (Clock::now() >= deadline) {
      kill(-pid, SIGKILL);
      waitpid(pid, &raw, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (output >= 0) close(output);
  return result;
}

// A file that cannot be opened reads as an empty string, so a caller may poll for one that does
// not exist yet.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string replace_once(std::string text, std::string_view from, std::string_view to) {
  std::size_t at = text.find(from);
  // The second search starts one character on, so overlapping matches count too: "aa" in "aaa" is
  // found at 0 and at 1, and throws.
  if (at == std::string::npos || text.find(from, at + 1) != std::string::npos)
    throw std::runtime_error("expected exactly one '" + std::string(from) + "'");
  return text.replace(at, from.size(), to);
}

bool is_session_name(const std::string& name) {
  static const std::regex pattern("[0-9]{8}T[0-9]{6}Z-[0-9]+");
  return std::regex_match(name, pattern);
}

std::vector<fs::path> session_directories(const fs::path& spool) {
  std::vector<fs::path> found;
  // With the error code, a spool that does not exist yet gives an empty list instead of an
  // exception.
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(spool, error))
    if (entry.is_directory() && is_session_name(entry.path().filename().string())) found.push_back(entry.path());
  // The time stamp has a fixed width, so sorting as text sorts by time. Within one second the
  // process numbers compare as text, "-10" before "-9".
  std::sort(found.begin(), found.end());
  return found;
}

namespace {

bool anybody_in(const fs::path& directory) {
  std::error_code error;
  // The cwd links in /proc hold resolved paths, so the directory is resolved before comparing.
  // Only an exact match counts, not a process in a subdirectory.
  const fs::path wanted = fs::weakly_canonical(directory, error);
  for (const fs::directory_entry& process : fs::directory_iterator("/proc", error)) {
    // Entries that are not processes, and processes that have ended or may not be inspected, fail
    // here and are passed over.
    std::error_code unreadable;
    fs::path cwd = fs::read_symlink(process.path() / "cwd", unreadable);
    if (!unreadable && cwd == wanted) return true;
  }
  return false;
}

}  // namespace

bool wait_until_nobody_in(const fs::path& directory, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (anybody_in(directory)) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

WholeApplication artist_application(std::string_view enter) {
  using namespace golden;
  // Swaps each CR in a key string for the caller's Enter. With CR NUL as Enter, "\rab\r" grows
  // from four bytes to six.
  auto with_enter = [enter](const std::string& keys) {
    std::string out;
    for (char c : keys) {
      if (c == '\r') {
        out += enter;
      } else {
        out += c;
      }
    }
    return out;
  };
  std::vector<Answer> answers = common('n', 'n', 'n');
  std::vector<Answer> own = role_answers(1);
  answers.insert(answers.end(), own.begin(), own.end());
  const std::vector<std::string> essay = {"Why I want to join:", "art, mostly."};

  WholeApplication application;
  application.start = with_enter("\rab\r");
  std::string keys;
  for (const Answer& a : answers) keys += a.keys;
  application.answers = with_enter(keys);
  keys.clear();
  for (const std::string& row : essay) keys += row + "\r";
  // Ctrl-Z goes on after the conversion, straight behind the last row's Enter.
  application.essay = with_enter(keys) + "\x1a";
  application.file_name = std::string("ab") + suffix(1);
  application.file = on_disk(HEADER + records(answers) + essay_block(essay));

  // Four answers given: their records, and the label of the fifth question,
  // which goes to the file as the question comes up.
  const std::vector<Answer> first(answers.begin(), answers.begin() + 4);
  keys.clear();
  for (const Answer& a : first) keys += a.keys;
  application.first_answers = with_enter(keys);
  // Needs at least five answers: the records of answers 0 to 3, then the label of answer 4 without
  // its keys.
  application.file_after_first_answers = on_disk(HEADER + records(first) + answers[4].label);
  return application;
}

void report_figure(const std::string& recipe, const std::string& what, long long value, const char* unit) {
  std::cout << "FIGURE " << recipe << ": " << what << ": " << value << " " << unit << std::endl;
}

bool shows_anything(const VtermScreen& screen) {
  for (const std::string& row : screen.text_rows())
    if (row.find_first_not_of(' ') != std::string::npos) return true;
  return false;
}
