// Raw mode on the terminal the keys come from: every key reaches the program
// at once and as it was typed, and nothing is echoed, translated or turned
// into a signal (Ctrl-C, Ctrl-Z and Ctrl-\ are keys like any other). On a
// terminal that only shows the screen (the keys come down a pipe) just the
// output processing goes off, so that a bare LF stays an LF.
#pragma once

#include <termios.h>

#include <cstdint>

class RawMode {
 public:
  enum class Use { keys, screen_only };
  // Remembers the settings of `fd` when it is a terminal; on anything else
  // (a BBS door's pipe or socket) every call does nothing.
  explicit RawMode(int fd, Use use = Use::keys);
  ~RawMode();  // leaves raw mode
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

  bool is_terminal() const { return is_terminal_; }
  // Entered with TCSANOW, which keeps the keys typed ahead; TCSAFLUSH would
  // throw them away.
  void enter();
  // Back to the remembered settings, at once: waiting for the output to
  // drain could hang for good on a terminal that has stopped reading.
  void leave();

  int fd() const { return fd_; }
  const termios& saved() const { return saved_; }
  // The key the user's tty takes for erase, or 0.
  std::uint8_t erase_character() const;

 private:
  int fd_;
  Use use_;
  bool is_terminal_ = false;
  bool raw_ = false;
  termios saved_{};
};

// Both descriptors are the one terminal (the usual case): its settings are
// the keys' and the screen's at once.
bool same_terminal(int fd_a, int fd_b);
