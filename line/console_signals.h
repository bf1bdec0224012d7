// The signals the terminal console answers. Handlers only note the signal
// and wake the console's wait through a self-pipe; the console acts on them
// in its own time, where it may do anything. Crash signals are the one
// exception: there is no later, so their handler restores the terminal
// itself with async-signal-safe calls and dies of the signal.
#pragma once

#include <termios.h>

#include <string_view>

struct PendingSignals {
  int terminate = 0;     // a signal that ends the run came: its number
  bool suspend = false;  // SIGTSTP from outside
  bool resumed = false;  // SIGCONT
  bool resized = false;  // SIGWINCH
};

// What a crash must give back: the terminals' settings (fd -1: none), and
// the output's bytes and status flags (-1: unchanged).
struct CrashRestore {
  struct Tty {
    int fd = -1;
    termios settings{};
  };
  Tty ttys[2];
  int output_fd = -1;
  int output_flags = -1;
};

class ConsoleSignals {
 public:
  // Installs the handlers (and ignores SIGPIPE, so that a closed output is an
  // EPIPE from write); the destructor puts the previous ones back.
  ConsoleSignals();
  ~ConsoleSignals();
  ConsoleSignals(const ConsoleSignals&) = delete;
  ConsoleSignals& operator=(const ConsoleSignals&) = delete;

  // Readable whenever a signal has come since the last take().
  int wake_fd() const;
  // What came since the last call. A terminating signal stays noted. When
  // nothing came it makes no system call.
  PendingSignals take();

  // Stops the process as SIGTSTP would have, and returns once it continues.
  static void stop_now();

  // What the crash handler writes and restores; `restore_bytes` beyond the
  // handler's room are cut off.
  static void arm_crash_restore(const CrashRestore& restore, std::string_view restore_bytes);
  static void disarm_crash_restore();
};
