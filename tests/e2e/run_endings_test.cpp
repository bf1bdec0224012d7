// However a run is ended from outside, it ends at once and in order: the
// answers on disk, the terminal as it was, the exit status the signal's. A
// caller who has stopped reading, every signal whose default would kill the
// process, and standard descriptors that were never there.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/support/golden_application.h"
#include "tests/support/own_settings.h"
#include "tests/support/pty_harness.h"
#include "tests/support/run_directory.h"

namespace {

using namespace golden;
using Clock = std::chrono::steady_clock;

constexpr const char* TITLE = "A P P L i C A T i O N  G E N E R A T O R";
// Well within the promise of a tenth of a second, for a busy machine.
constexpr auto AT_ONCE = std::chrono::seconds(1);

class RunEndings : public RunDirectoryTest {
 protected:
  // To the second question with the first answered.
  static void answer_the_first_question(PtyHarness& run) {
    ASSERT_TRUE(run.wait_for_text(TITLE, std::chrono::seconds(20)));
    run.type("\rab\rAnn\r");
    ASSERT_TRUE(run.wait_for_text("What is your handle?")) << run.screen().text();
  }
  std::string first_answer_on_disk() const { return on_disk(HEADER + "Real Name           : Ann\nHandle              : "); }
};

// Ends the run with `signal_number` and gives how long it took.
Clock::duration end_with(PtyHarness& run, int signal_number, std::optional<ExitStatus>& status) {
  Clock::time_point sent = Clock::now();
  run.send_signal(signal_number);
  status = run.wait_for_exit(std::chrono::seconds(10));
  return Clock::now() - sent;
}

// The program waits for its output to drain: it is in poll(), where only a
// stalled write waits (its waits for keys are in ppoll()). Where poll() has
// no system call of its own, there is nothing to tell them apart by.
bool waits_for_output_to_drain(pid_t pid) {
#ifdef SYS_poll
  for (int tries = 0; tries < 500; ++tries) {
    std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    if (syscall >> number && number == SYS_poll) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
#else
  (void)pid;
  return true;
#endif
}

// A run whose writes are stalled ends at once on the signal, with its
// status; how long it took is a figure for the notes.
void expect_stalled_run_ends_at_once(PtyHarness& run, int signal_number, const char* where) {
  ASSERT_TRUE(waits_for_output_to_drain(run.pid())) << "the output never stalled";
  std::optional<ExitStatus> status;
  Clock::duration took = end_with(run, signal_number, status);
  EXPECT_LT(took, AT_ONCE);
  std::printf("FIGURE %s, %s to exit: %.1f ms\n", where, sigabbrev_np(signal_number),
              std::chrono::duration<double, std::milli>(took).count());
  ASSERT_TRUE(status.has_value()) << "a stalled write held the signal off";
  EXPECT_EQ(*status, (ExitStatus{128 + signal_number, 0}));
}

TEST_F(RunEndings, ACallerWhoStopsReadingCanStillBeHungUpOnOrTerminated) {
  for (int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    {
      SCOPED_TRACE("during the credits, on a door's pipe that nobody reads");
      HarnessOptions door = options();
      door.door_pipes = true;
      door.output_pipe_capacity = 4096;
      door.environment = {"LC_ALL=C", "TERM=ansi-bbs", "PATH=/usr/bin:/bin"};
      PtyHarness run(door);
      run.stop_reading();
      expect_stalled_run_ends_at_once(run, signal_number, "stalled door pipe");
    }
    {
      SCOPED_TRACE("at a question, on a terminal that nobody reads");
      PtyHarness run(options());
      answer_the_first_question(run);
      run.stop_reading();
      // Every resize redraws the whole screen, until the terminal is full.
      for (int k = 0; k < 60; ++k) {
        run.resize(80 + k % 2, 25);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      expect_stalled_run_ends_at_once(run, signal_number, "stalled terminal");
      EXPECT_EQ(run.terminal_settings(), run.terminal_settings_before());
      EXPECT_EQ(file_bytes("ab-art.app"), first_answer_on_disk());
    }
  }
}

// The credits' sweep waits a frame at a time, hundreds of times: a signal
// that comes during one ends the run in order, at once, as at a question.
TEST_F(RunEndings, DuringTheSweepASignalEndsTheRunAtOnce) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sigabbrev_np(signal_number));
    PtyHarness run(options());
    run.wait_for_output();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::optional<ExitStatus> status;
    Clock::duration took = end_with(run, signal_number, status);
    EXPECT_LT(took, AT_ONCE);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, (ExitStatus{128 + signal_number, 0}));
    EXPECT_EQ(run.terminal_settings(), run.terminal_settings_before());
  }
}

class EverySignal : public RunEndings, public ::testing::WithParamInterface<int> {};

// Every signal whose default would kill the process ends the run in order;
// SIGXFSZ and SIGPIPE are ignored, as a write reports them as EFBIG and
// EPIPE, and the run goes on.
TEST_P(EverySignal, AtAQuestionEndsTheRunInOrderOrIsIgnored) {
  const int signal_number = GetParam();
  const bool ignored = signal_number == SIGXFSZ || signal_number == SIGPIPE;
  PtyHarness run(options());
  answer_the_first_question(run);
  run.send_signal(signal_number);
  if (ignored) {
    run.type("annie\r");
    ASSERT_TRUE(run.wait_for_text("What is your date of birth?")) << run.screen().text();
  }
  std::optional<ExitStatus> status;
  if (ignored) {
    end_with(run, SIGTERM, status);
  } else {
    status = run.wait_for_exit(std::chrono::seconds(10));
  }
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, (ExitStatus{128 + (ignored ? SIGTERM : signal_number), 0}));
  EXPECT_EQ(run.terminal_settings(), run.terminal_settings_before());
  if (!ignored) {
    EXPECT_EQ(file_bytes("ab-art.app"), first_answer_on_disk());
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, EverySignal,
                         ::testing::Values(SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU,
                                           SIGVTALRM, SIGPROF, SIGTRAP, SIGSYS, SIGIO, SIGPWR, SIGRTMIN, SIGRTMAX,
                                           SIGXFSZ, SIGPIPE),
                         [](const ::testing::TestParamInfo<int>& info) {
                           const char* name = sigabbrev_np(info.param);
                           return std::string(name != nullptr ? name : "RT") + std::to_string(info.param);
                         });

// The program with some of its standard descriptors closed, its standard
// error kept in a pipe; how it ended and the CPU it used.
struct ClosedRun {
  int status = -1;
  std::string error;
  double cpu_seconds = 0;
  bool ended_in_time = false;
};

ClosedRun run_with_closed(const std::vector<int>& closed, const std::filesystem::path& directory) {
  int error_pipe[2];
  if (pipe2(error_pipe, O_CLOEXEC) != 0) return {};
  std::string binary = MORVEX_BINARY;
  std::vector<char*> argv = {binary.data(), nullptr};
  std::vector<std::string> environment = with_own_settings({"TERM=xterm-256color", "LC_ALL=C.UTF-8"});
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    dup2(error_pipe[1], STDERR_FILENO);
    // Standard input and output, when open, are the test's /dev/null.
    int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    if (null > STDERR_FILENO) close(null);
    for (int fd : closed) close(fd);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(error_pipe[1]);
  ClosedRun result;
  Clock::time_point deadline = Clock::now() + AT_ONCE;
  int raw = 0;
  rusage usage{};
  while (wait4(pid, &raw, WNOHANG, &usage) == 0) {
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      wait4(pid, &raw, 0, &usage);
      close(error_pipe[0]);
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  result.ended_in_time = true;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  result.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  char buffer[512];
  for (ssize_t got; (got = read(error_pipe[0], buffer, sizeof buffer)) > 0;) result.error.append(buffer, static_cast<std::size_t>(got));
  close(error_pipe[0]);
  return result;
}

TEST_F(RunEndings, ClosedStandardDescriptorsEndTheRunAtOnceAndWriteNoFile) {
  struct Case {
    std::vector<int> closed;
    const char* error;  // what standard error says, when it is open
  };
  const Case cases[] = {
      {{STDIN_FILENO}, ""},
      {{STDOUT_FILENO}, "standard output is closed"},
      {{STDIN_FILENO, STDOUT_FILENO}, "standard output is closed"},
      {{STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}, ""},
      {{STDIN_FILENO, STDERR_FILENO}, ""},
  };
  for (const Case& c : cases) {
    std::string closed;
    for (int fd : c.closed) closed += std::to_string(fd) + " ";
    SCOPED_TRACE("closed: " + closed);
    ClosedRun run = run_with_closed(c.closed, dir_);
    ASSERT_TRUE(run.ended_in_time);
    EXPECT_EQ(run.status, 1);
    EXPECT_LT(run.cpu_seconds, 0.2);
    if (*c.error != '\0') {
      EXPECT_NE(run.error.find(c.error), std::string::npos) << run.error;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir_));
  }
}

}  // namespace
