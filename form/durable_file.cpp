#include "form/durable_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// What a name that is no regular file is, said the way strerror says
// "Is a directory".
struct KindName {
  mode_t type;
  const char* words;
};
constexpr KindName NOT_A_FILE[] = {
    {S_IFLNK, "Is a symbolic link"},
    {S_IFIFO, "Is a named pipe"},
    {S_IFDIR, "Is a directory"},
    {S_IFCHR, "Is a device"},
    {S_IFBLK, "Is a device"},
    {S_IFSOCK, "Is a socket"},
};

std::string kind_of(mode_t mode) {
  for (const KindName& kind : NOT_A_FILE)
    if ((mode & S_IFMT) == kind.type) return kind.words;
  return "Is not a regular file";
}

// Why a file with these attributes must not be written; empty when it may.
// A second name means a hard link: the other name may stand outside the
// directory, and emptying this one would empty that one too.
std::string unfit(const struct stat& status) {
  if (!S_ISREG(status.st_mode)) return kind_of(status.st_mode);
  if (status.st_nlink > 1) return "Has a second name (a hard link)";
  return {};
}

DurableOpen refused(std::string reason) { return {DurableOpen::Outcome::refused, std::move(reason)}; }
DurableOpen refused_by_system(int error) { return refused(error == 0 ? "unknown error" : std::strerror(error)); }

}  // namespace

DurableFile::~DurableFile() { close(); }

DurableOpen DurableFile::open_replacing(const std::string& name) {
  close();
  // Looked at first, so that a device or a pipe is not even opened; the
  // checks on the open file below hold even if the name changes meanwhile.
  struct stat status {};
  if (lstat(name.c_str(), &status) == 0) {
    if (std::string why = unfit(status); !why.empty()) return refused(why);
  } else if (errno != ENOENT) {
    return refused_by_system(errno);
  }

  // No O_TRUNC: the file is emptied only once its lock is ours, or a second
  // session would wipe out the first one's answers. O_NONBLOCK keeps a pipe
  // put in its place meanwhile from holding the open until a reader comes.
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    int error = errno;
    // ELOOP is how O_NOFOLLOW refuses a link; ENXIO how a pipe without
    // a reader refuses to be opened without waiting.
    if ((error == ELOOP || error == ENXIO) && lstat(name.c_str(), &status) == 0) return refused(kind_of(status.st_mode));
    return refused_by_system(error);
  }
  auto give_up = [fd](DurableOpen why) {
    ::close(fd);
    return why;
  };
  if (fstat(fd, &status) != 0) return give_up(refused_by_system(errno));
  if (std::string why = unfit(status); !why.empty()) return give_up(refused(why));
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    if (error == EWOULDBLOCK) return give_up({DurableOpen::Outcome::locked, "locked"});
    return give_up(refused_by_system(error));
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return give_up(refused_by_system(errno));
  if (ftruncate(fd, 0) != 0) return give_up(refused_by_system(errno));
  fd_ = fd;
  name_ = name;
  return {};
}

int DurableFile::write_all(std::string_view bytes) {
  if (fd_ < 0) return EBADF;
  while (!bytes.empty()) {
    ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return EIO;  // a regular file that takes nothing will take nothing later
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

int DurableFile::sync() {
  if (fd_ < 0) return EBADF;
  while (fdatasync(fd_) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int DurableFile::check_removed(bool& removed) const {
  struct stat status {};
  if (fd_ < 0) return EBADF;
  if (fstat(fd_, &status) != 0) return errno;
  removed = status.st_nlink == 0;
  return 0;
}

int DurableFile::close() {
  if (fd_ < 0) return 0;
  int fd = fd_;
  fd_ = -1;  // closed whatever close says: retrying could close another file
  return ::close(fd) == 0 ? 0 : errno;
}

int DurableFile::remove() {
  if (fd_ < 0) return EBADF;
  struct stat open_file {}, named {};
  int error = 0;
  if (fstat(fd_, &open_file) != 0 || lstat(name_.c_str(), &named) != 0) {
    error = errno;
  } else if (open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino && unlink(name_.c_str()) != 0) {
    error = errno;
  }
  int closed = close();
  return error != 0 ? error : closed;
}
