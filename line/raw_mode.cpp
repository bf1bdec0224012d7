#include "line/raw_mode.h"

#include <sys/stat.h>
#include <unistd.h>

RawMode::RawMode(int fd, Use use) : fd_(fd), use_(use) { is_terminal_ = isatty(fd) == 1 && tcgetattr(fd, &saved_) == 0; }

RawMode::~RawMode() { leave(); }

void RawMode::enter() {
  if (!is_terminal_) return;
  termios raw = saved_;
  if (use_ == Use::screen_only) {
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    if (tcsetattr(fd_, TCSANOW, &raw) == 0) raw_ = true;
    return;
  }
  // No break as Ctrl-C, no CR/LF translation or dropping, no eighth bit
  // stripped (UTF-8 needs it), no XON/XOFF: Ctrl-S and Ctrl-Q are keys.
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXANY);
  // The renderer places every byte itself: no LF to CR LF.
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd_, TCSANOW, &raw) == 0) raw_ = true;
}

void RawMode::leave() {
  if (!raw_) return;
  tcsetattr(fd_, TCSANOW, &saved_);
  raw_ = false;
}

std::uint8_t RawMode::erase_character() const {
  if (!is_terminal_) return 0;
  cc_t erase = saved_.c_cc[VERASE];
  return erase == _POSIX_VDISABLE ? 0 : static_cast<std::uint8_t>(erase);
}

bool same_terminal(int fd_a, int fd_b) {
  struct stat a{}, b{};
  if (isatty(fd_a) != 1 || isatty(fd_b) != 1) return false;
  if (fstat(fd_a, &a) != 0 || fstat(fd_b, &b) != 0) return false;
  return a.st_rdev == b.st_rdev;
}
