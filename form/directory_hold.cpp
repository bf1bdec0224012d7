#include "form/directory_hold.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

DirectoryHold::DirectoryHold() {
  fd_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Without waiting: only a finished session is ever locked exclusively,
  // and only for the moment of its move, so nothing should stand in the
  // way of a new run; if something does, the run must not wait for it.
  if (fd_ >= 0 && flock(fd_, LOCK_SH | LOCK_NB) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

DirectoryHold::~DirectoryHold() {
  if (fd_ >= 0) ::close(fd_);
}
