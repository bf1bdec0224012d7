/*
 * Opens a file in two steps, its directory first and then the name inside it, and checks its type
 * both before and after the open. The outcome travels in `why`: each failure writes a reason
 * there, and the descriptors are closed on one common path before the result is drawn from it.
 */
#include "review/file_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "review/application_reading.h"

namespace review {

namespace fs = std::filesystem;

std::string not_a_file(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFLNK: return "a symbolic link, not followed";
    case S_IFDIR: return "a directory, not a regular file";
    case S_IFIFO: return "a named pipe, not a regular file";
    case S_IFCHR:
    case S_IFBLK: return "a device, not a regular file";
    case S_IFSOCK: return "a socket, not a regular file";
    default: return "not a regular file";
  }
}

bool read_file(const fs::path& path, FileRead& read, std::string& why) {
  const fs::path directory = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const std::string name = path.has_filename() ? path.filename().native() : std::string(".");
  struct stat status {};
  const int directory_fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (directory_fd < 0) {
    // Saved at once, because lstat may overwrite errno. ENOTDIR can also mean a plain file, so
    // lstat decides whether to speak of a link.
    const int error = errno;
    const bool link = (error == ELOOP || error == ENOTDIR) && lstat(directory.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
    why = link ? "its directory is a symbolic link, not followed" : std::strerror(error);
    return false;
  }
  // Looked at first, so that a device or a pipe is not even opened; the
  // open file is checked again below in case the name changes meanwhile.
  int fd = -1;
  if (fstatat(directory_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    why = std::strerror(errno);
  } else if (!S_ISREG(status.st_mode)) {
    why = not_a_file(status.st_mode);
  } else if (fd = openat(directory_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
             fd < 0) {
    why = errno == ELOOP ? not_a_file(S_IFLNK) : std::strerror(errno);
  } else if (fstat(fd, &status) != 0) {
    why = std::strerror(errno);
  } else if (!S_ISREG(status.st_mode)) {
    why = not_a_file(status.st_mode);
  } else {
    read.modified = status.st_mtim.tv_sec;
    // One byte over the limit: a file of 65536 bytes comes back whole, a longer one as 65537,
    // which shows it is too large.
    read.bytes.assign(MAX_APPLICATION_BYTES + 1, '\0');
    std::size_t got = 0;
    while (got < read.bytes.size()) {
      const ssize_t n = ::read(fd, read.bytes.data() + got, read.bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) why = std::strerror(errno);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    read.bytes.resize(got);
  }
  if (fd >= 0) ::close(fd);
  ::close(directory_fd);
  // Callers must pass `why` in empty, or a good read counts as failed. After a failed read, `read`
  // may hold part of the file.
  return why.empty();
}

}  // namespace review
