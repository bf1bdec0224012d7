#include "review/inbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "review/application_reading.h"
#include "review/caller_note.h"
#include "review/file_reading.h"

namespace review {

namespace fs = std::filesystem;

namespace {

constexpr const char* ARCHIVE_NAME = "archive";

// A descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

std::string system_says(int error) { return std::strerror(error); }

// One entry's name: one path component, and not one of the dot names (the
// wrapper's own, or a way up).
bool plain_name(std::string_view name) {
  return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos;
}

// Without the slashes at its end ("S/" as a shell completes it), "/" aside.
std::string_view without_trailing_slashes(std::string_view text) {
  while (text.size() > 1 && text.back() == '/') text.remove_suffix(1);
  return text;
}

fs::path absolute_normal(const fs::path& path) {
  std::error_code ignored;
  fs::path normal = fs::absolute(path, ignored).lexically_normal();
  if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) normal = normal.parent_path();
  return normal;
}

bool entry_exists(const fs::path& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0;
}

// The directory `name` of `parent_fd`, opened without following a link.
Fd open_directory_at(int parent_fd, const std::string& name, std::string& why) {
  Fd fd(openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    const int error = errno;
    struct stat status {};
    if ((error == ELOOP || error == ENOTDIR) && fstatat(parent_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
      why = S_ISLNK(status.st_mode) ? not_a_file(S_IFLNK) : "not a directory";
    else
      why = system_says(error);
  }
  return fd;
}

// The directory `name` of `parent_fd`, made when missing with the owner
// (when root makes it), the group and the mode of `like`. Made with no
// access for others first, so that it is never open wider than `like`.
Fd directory_like(int parent_fd, const std::string& name, const struct stat& like, std::string& why) {
  const bool made = mkdirat(parent_fd, name.c_str(), 0700) == 0;
  if (!made && errno != EEXIST) {
    why = "cannot make it: " + system_says(errno);
    return Fd();
  }
  Fd fd = open_directory_at(parent_fd, name, why);
  if (!fd || !made) return fd;
  const uid_t owner = geteuid() == 0 ? like.st_uid : static_cast<uid_t>(-1);
  struct stat status {};
  int error = fstat(fd.get(), &status) != 0 ? errno : 0;
  if (error == 0 && (status.st_gid != like.st_gid || (owner != static_cast<uid_t>(-1) && status.st_uid != owner)) &&
      fchown(fd.get(), owner, like.st_gid) != 0)
    error = errno;
  if (error == 0 && fchmod(fd.get(), like.st_mode & 07777) != 0) error = errno;
  if (error != 0) {
    why = "cannot give it the owner, group and mode of the spool: " + system_says(error);
    unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR);
    return Fd();
  }
  return fd;
}

// Renames `name` from one directory to another, never over something that
// is there already; the errno of a failure.
int move_entry(int from_fd, const std::string& name, int to_fd) {
  if (renameat2(from_fd, name.c_str(), to_fd, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return errno;
  // A file system that cannot promise it: look first, then rename.
  struct stat status {};
  if (fstatat(to_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return renameat(from_fd, name.c_str(), to_fd, name.c_str()) == 0 ? 0 : errno;
}

std::string move_failure(int error, const fs::path& to) {
  if (error == EXDEV) return "the archive " + to.parent_path().string() + " is on another file system than the spool";
  if (error == EEXIST || error == ENOTEMPTY) return to.string() + " is in the archive already";
  return system_says(error);
}

// Every entry of a directory but . and ..
bool entries_of(int directory_fd, std::vector<std::string>& names, std::string& why) {
  const int fd = openat(directory_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* directory = fd >= 0 ? fdopendir(fd) : nullptr;
  if (directory == nullptr) {
    why = system_says(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  while (const dirent* entry = readdir(directory)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(directory);
  std::sort(names.begin(), names.end());
  return true;
}

}  // namespace

Inbox inbox_of(const fs::path& spool) {
  const fs::path normal = absolute_normal(spool);
  return {spool, normal.parent_path() / ARCHIVE_NAME};
}

fs::path spool_from_environment() {
  const char* from_environment = std::getenv("MORVEX_SPOOL");
  return from_environment != nullptr && *from_environment ? fs::path(from_environment) : fs::path(DEFAULT_SPOOL);
}

SpoolScan scan_inbox(const Inbox& inbox, bool all) {
  SpoolScan scan = scan_spool(inbox.spool);
  if (!all || !entry_exists(inbox.archive)) return scan;
  SpoolScan archived = scan_spool(inbox.archive);
  for (Arrival& arrival : archived.arrivals) {
    arrival.archived = true;
    scan.arrivals.push_back(std::move(arrival));
  }
  scan.skipped.insert(scan.skipped.end(), archived.skipped.begin(), archived.skipped.end());
  scan.unreadable = scan.unreadable || archived.unreadable;
  sort_newest_first(scan.arrivals);
  return scan;
}

std::optional<Target> find_in_inbox(const Inbox& inbox, std::string_view argument) {
  argument = without_trailing_slashes(argument);
  const std::pair<fs::path, bool> roots[] = {{inbox.spool, false}, {inbox.archive, true}};

  // SESSION or SESSION/FILE, when the spool or the archive has that session.
  const std::size_t slash = argument.find('/');
  const std::string_view first = argument.substr(0, slash);
  const std::string_view second = slash == std::string_view::npos ? std::string_view() : argument.substr(slash + 1);
  if (plain_name(first) && (slash == std::string_view::npos || plain_name(second))) {
    for (const auto& [root, archived] : roots)
      if (entry_exists(root / argument)) return Target{root, archived, std::string(first), std::string(second)};
  }

  // A path to a session or a file of one, however it is written.
  const fs::path path = absolute_normal(fs::path(argument));
  for (const auto& [root, archived] : roots) {
    const fs::path normal_root = absolute_normal(root);
    const std::string name = path.filename().native();
    if (path.parent_path() == normal_root && plain_name(name)) return Target{root, archived, name, ""};
    const std::string session = path.parent_path().filename().native();
    if (path.parent_path().parent_path() == normal_root && plain_name(session) && plain_name(name))
      return Target{root, archived, session, name};
  }
  return std::nullopt;
}

bool applications_in(const fs::path& session, std::vector<fs::path>& found, std::string& why) {
  struct stat status {};
  if (lstat(session.c_str(), &status) != 0) {
    why = system_says(errno);
    return false;
  }
  if (!S_ISDIR(status.st_mode)) {
    why = S_ISLNK(status.st_mode) ? not_a_file(S_IFLNK) : "not a session directory";
    return false;
  }
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(session, error)) {
    if (!fs::is_regular_file(entry.symlink_status(error)) || error) continue;
    FileRead file;
    std::string unread;
    if (read_file(entry.path(), file, unread) && read_application(entry.path().filename().native(), file.bytes).application)
      found.push_back(entry.path());
  }
  if (error) {
    why = error.message();
    return false;
  }
  std::sort(found.begin(), found.end());
  return true;
}

bool archive(const Inbox& inbox, const Target& target, std::vector<std::pair<fs::path, fs::path>>& moved,
             std::string& why) {
  if (target.archived) {
    why = "it is in the archive already";
    return false;
  }
  if (absolute_normal(inbox.spool) == absolute_normal(inbox.archive)) {
    why = "the spool itself is named " + std::string(ARCHIVE_NAME) + ", so there is no archive beside it";
    return false;
  }
  // The spool may be a link a sysop made; below it nothing is followed.
  Fd spool(::open(inbox.spool.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  Fd parent(::open(inbox.archive.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat spool_status {}, session_status {};
  if (!spool || fstat(spool.get(), &spool_status) != 0) {
    why = "cannot open the spool " + inbox.spool.string() + ": " + system_says(errno);
    return false;
  }
  if (!parent) {
    why = "cannot open " + inbox.archive.parent_path().string() + ": " + system_says(errno);
    return false;
  }
  std::string unopened;
  Fd session = open_directory_at(spool.get(), target.entry, unopened);
  if (!session || fstat(session.get(), &session_status) != 0) {
    why = target.entry + " is no session of the spool: " + (unopened.empty() ? system_says(errno) : unopened);
    return false;
  }
  // The program holds its session's directory for as long as it runs: a
  // caller still in it would go on writing into the archive.
  if (flock(session.get(), LOCK_EX | LOCK_NB) != 0) {
    why = errno == EWOULDBLOCK ? "a caller is still in this session; archive it once they have left"
                               : "cannot lock the session: " + system_says(errno);
    return false;
  }

  std::vector<std::string> names;
  if (target.file.empty()) {
    if (!entries_of(session.get(), names, why)) return false;
    if (names.empty()) {
      why = "the session holds nothing";
      return false;
    }
  } else {
    struct stat status {};
    if (fstatat(session.get(), target.file.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      why = system_says(errno);
      return false;
    }
    if (!S_ISREG(status.st_mode)) {
      why = not_a_file(status.st_mode);
      return false;
    }
    names.push_back(target.file);
  }

  std::string unmade;
  Fd archive = directory_like(parent.get(), ARCHIVE_NAME, spool_status, unmade);
  if (!archive) {
    why = "the archive " + inbox.archive.string() + ": " + unmade;
    return false;
  }
  const fs::path from = inbox.spool / target.entry, to = inbox.archive / target.entry;

  // A whole session goes in one step, unless part of it is there already.
  if (target.file.empty()) {
    const int error = move_entry(spool.get(), target.entry, archive.get());
    if (error == 0) {
      moved.emplace_back(from, to);
      return true;
    }
    if (error != EEXIST && error != ENOTEMPTY) {
      why = move_failure(error, to);
      return false;
    }
  }
  Fd archived_session = directory_like(archive.get(), target.entry, session_status, unmade);
  if (!archived_session) {
    why = to.string() + ": " + unmade;
    return false;
  }
  struct stat ignored {};
  for (const std::string& name : names) {
    // The caller's note went with an application archived before: the one
    // here is the same file.
    if (name == CALLER_NOTE && fstatat(archived_session.get(), CALLER_NOTE, &ignored, AT_SYMLINK_NOFOLLOW) == 0) {
      unlinkat(session.get(), CALLER_NOTE, 0);
      continue;
    }
    if (const int error = move_entry(session.get(), name, archived_session.get()); error != 0) {
      why = move_failure(error, to / name);
      return false;
    }
    moved.emplace_back(from / name, to / name);
  }
  if (!target.file.empty()) {
    // An application archived alone takes the caller's note along, as a
    // second name of the same file, and the rest of the session keeps it.
    // It may be there already, from an application archived before; whether
    // the archive holds it is looked at below, not taken from the link.
    const bool linked = linkat(session.get(), CALLER_NOTE, archived_session.get(), CALLER_NOTE, 0) == 0;
    static_cast<void>(linked);
    std::vector<std::string> left;
    std::string unread;
    if (entries_of(session.get(), left, unread) && left == std::vector<std::string>{CALLER_NOTE} &&
        fstatat(archived_session.get(), CALLER_NOTE, &ignored, AT_SYMLINK_NOFOLLOW) == 0)
      unlinkat(session.get(), CALLER_NOTE, 0);
  }
  // A session left empty goes, as the wrapper takes away an empty one; it
  // is still locked, so no caller is in it.
  unlinkat(spool.get(), target.entry.c_str(), AT_REMOVEDIR);
  return true;
}

}  // namespace review
