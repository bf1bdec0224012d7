// Raw mode on the terminal the keys come from: every key reaches the program
// at once and as it was typed, and nothing is echoed, translated or turned
// into a signal (Ctrl-C, Ctrl-Z and Ctrl-\ are keys like any other).
#pragma once

#include <termios.h>

#include <cstdint>

class RawMode {
 public:
  // Remembers the settings of `fd` when it is a terminal; on anything else
  // (a BBS door's pipe or socket) every call does nothing.
  explicit RawMode(int fd);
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
  bool is_terminal_ = false;
  bool raw_ = false;
  termios saved_{};
};
