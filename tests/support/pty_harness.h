// Runs the real program end to end: on a pseudo-terminal of a given size, as
// a user in a terminal would, or on plain pipes, as a BBS runs a door. What
// it writes goes into a real terminal emulator (VtermScreen) as it comes;
// tests type bytes, wait for what the screen shows, resize, send signals
// and hang up, and read the exit status.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/vterm_screen.h"

struct HarnessOptions {
  std::string binary = MORVEX_BINARY;
  // What follows the program's name on its command line (a client's
  // options, when the program on the terminal is an ssh or telnet client).
  std::vector<std::string> arguments;
  int columns = 80;
  int rows = 25;
  // The child's whole environment; nothing of the test's leaks in, and
  // MORVEX_CONFIG and MORVEX_SPOOL are the test's own unless given here
  // (with_own_settings).
  std::vector<std::string> environment = {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"};
  std::string working_directory;  // empty: the test's own
  // Standard input and output as two pipes instead of a terminal (door
  // mode); the size is then 80x25 whatever `columns` and `rows` say.
  bool door_pipes = false;
  // In door mode, the output pipe's capacity in bytes (0: the system's),
  // so that a reader who stops reading stalls the program soon.
  int output_pipe_capacity = 0;
  // Standard input a pipe, standard output the terminal: keys piped in,
  // the screen on view (a test driver, a screen recorder).
  bool keys_on_pipe = false;
  // The program's output is raw code page 437 (a non-UTF-8 locale): the
  // emulator decodes it as a BBS caller's terminal would, a glyph a byte.
  bool cp437_output = false;
  // The emulator answers status queries (the cursor position among them),
  // as real terminals do; false is a terminal that answers nothing.
  bool answer_queries = true;
};

// How the child ended.
struct ExitStatus {
  int code = -1;    // its exit status, when it exited
  int signal = 0;   // the signal it died of, when it was killed
  bool exited() const { return signal == 0; }
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

class PtyHarness {
 public:
  // Generous: the machines that run the tests may be slow and busy.
  static constexpr std::chrono::milliseconds DEFAULT_TIMEOUT{10'000};

  explicit PtyHarness(HarnessOptions options = {});
  // Kills the child if it still runs.
  ~PtyHarness();
  PtyHarness(const PtyHarness&) = delete;
  PtyHarness& operator=(const PtyHarness&) = delete;

  // Types bytes at the program (reading its output meanwhile, so that
  // neither side blocks the other).
  void type(std::string_view bytes);
  // Reads the program's output into the screen until `done` holds (true),
  // or the child has exited or the timeout has passed (false). Sleeps in
  // poll between reads.
  bool wait_until(const std::function<bool(const VtermScreen&)>& done,
                  std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
  // Shorthand: until the program has written anything.
  bool wait_for_output(std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
  // Shorthand: until `utf8` shows within one row.
  bool wait_for_text(std::string_view utf8, std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
  // Reads the output until the child ends; its status, or nothing when it
  // still runs at the timeout.
  std::optional<ExitStatus> wait_for_exit(std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
  bool running();

  // The terminal changes size (the program gets SIGWINCH), and so does the
  // emulator. Terminal only.
  void resize(int columns, int rows);
  void send_signal(int signal_number);
  // The terminal goes away as when a caller hangs up: the master side is
  // closed (the program's session gets SIGHUP); on pipes, both pipes close.
  void hang_up();
  // Writes to the terminal as another program on it would (a shell while
  // this one is stopped, say). Terminal only.
  void write_to_terminal(std::string_view bytes);
  // Closes the program's standard input only (door mode or keys on a pipe:
  // end of input).
  void close_input();
  // The other end stops reading the program's output, as a stalled link
  // does, and starts again.
  void stop_reading() { reading_ = false; }
  void resume_reading() { reading_ = true; }

  const VtermScreen& screen() const { return *screen_; }
  // Every byte the program has written so far.
  const std::string& output() const { return output_; }
  pid_t pid() const { return pid_; }

  // `stty -g` of the pseudo-terminal now, and as it was before the program
  // started. Terminal only.
  std::string terminal_settings() const;
  // Whether the terminal's open file, which the program shares with its
  // shell, is non-blocking now. Terminal only.
  bool terminal_nonblocking() const;
  const std::string& terminal_settings_before() const { return settings_before_; }

 private:
  void start_child(int child_input, int child_output, int extra_fd_to_close);
  // One round: waits up to `timeout` for output or the child's end.
  void pump(std::chrono::milliseconds timeout);
  void drain_output();
  void reap(bool block);

  HarnessOptions options_;
  std::unique_ptr<VtermScreen> screen_;
  int output_fd_ = -1;  // the pty master, or the read end of the output pipe
  int input_fd_ = -1;   // the pty master again, or the write end of the input pipe
  int slave_fd_ = -1;   // kept open so that the pty's settings can be read at any time
  std::string slave_path_;
  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::optional<ExitStatus> status_;
  bool reading_ = true;
  std::string output_;
  std::string settings_before_;
};
