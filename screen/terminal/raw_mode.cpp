#include "screen/terminal/raw_mode.h"

#include <unistd.h>

RawMode::RawMode(int fd) : fd_(fd) { is_terminal_ = isatty(fd) == 1 && tcgetattr(fd, &saved_) == 0; }

RawMode::~RawMode() { leave(); }

void RawMode::enter() {
  if (!is_terminal_) return;
  termios raw = saved_;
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
