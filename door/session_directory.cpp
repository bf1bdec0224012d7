#include "door/session_directory.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "line/fd_output.h"

namespace fs = std::filesystem;

namespace {

// Beside the seats, a dot name: the door's own bookkeeping, which no reader
// of the spool takes for a session.
constexpr const char* WORDS = ".sessions";

std::string utc_now() {
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  return stamp;
}

struct timespec modified(const fs::path& path) {
  struct stat about {};
  if (lstat(path.c_str(), &about) != 0) return {};
  return about.st_mtim;
}

std::string read_small(int fd) {
  std::string text(512, '\0');
  ssize_t got = pread(fd, text.data(), text.size(), 0);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

}  // namespace

SessionDirectory::SessionDirectory(const fs::path& spool, int node, const std::string& caller,
                                   const std::string& caller_note) {
  // UTC time first, so that a plain listing sorts sessions by time; the
  // process id keeps two sessions of one second apart; the node lets a
  // session be found from the BBS's log.
  const std::string name = utc_now() + "-" + std::to_string(getpid()) + (node > 0 ? "-node" + std::to_string(node) : "");
  path_ = spool / name;
  // mkdir refuses a directory that exists already. Writable by the spool's
  // group, whatever the umask: a reviewer archives a session by moving it,
  // which takes the right to write it. Made so rather than changed after,
  // since a chmod by a caller outside the spool's group would drop the
  // set-group-id bit a setgid spool gives it.
  const mode_t umask_before = umask(007);
  const int made_it = mkdir(path_.c_str(), 0770);
  const int why = errno;
  umask(umask_before);
  if (made_it != 0)
    throw std::runtime_error("cannot make the session directory " + path_.string() + ": " + std::strerror(why));
  const fs::path words = spool / WORDS;
  word_ = words / name;
  const fs::path unnamed = words / ("." + name + ".new");
  // Nothing is left behind of a session that could not begin.
  auto fail = [&](const fs::path& what) {
    const std::string why = std::strerror(errno);
    if (word_fd_ >= 0) ::close(word_fd_);
    unlink(unnamed.c_str());
    rmdir(path_.c_str());
    throw std::runtime_error("cannot make " + what.string() + ": " + why);
  };
  // Who the caller is on the BBS, beside the applications and never in them.
  if (!caller_note.empty()) {
    const fs::path note = path_ / "caller.txt";
    int fd = open(note.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0660);
    bool written = fd >= 0 && write(fd, caller_note.data(), caller_note.size()) == static_cast<ssize_t>(caller_note.size());
    if (fd >= 0 && ::close(fd) != 0) written = false;
    if (!written) {
      const int why = errno;
      unlink(note.c_str());
      errno = why;
      fail(note);
    }
  }
  made_ = modified(path_);
  std::error_code made;
  fs::create_directories(words, made);
  if (made) {
    errno = made.value();
    fail(words);
  }
  // Locked before it has its name, so that no door that looks for words of
  // the dead ever finds it free.
  word_fd_ = open(unnamed.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640);
  if (word_fd_ < 0 || flock(word_fd_, LOCK_EX | LOCK_NB) != 0) fail(word_);
  write_plainly(word_fd_, std::to_string(std::time(nullptr)) + "\n" + caller + "\n");
  if (rename(unnamed.c_str(), word_.c_str()) != 0) fail(word_);
}

SessionDirectory::~SessionDirectory() {
  if (word_fd_ >= 0) ::close(word_fd_);
}

bool SessionDirectory::changed() const {
  struct timespec now = modified(path_);
  return now.tv_sec != made_.tv_sec || now.tv_nsec != made_.tv_nsec;
}

void SessionDirectory::close() {
  if (word_fd_ < 0) return;
  unlink(word_.c_str());
  ::close(word_fd_);
  word_fd_ = -1;
  remove_if_empty(path_);
}

void remove_if_empty(const fs::path& session) {
  std::error_code error;
  bool only_caller = true;
  for (const auto& entry : fs::directory_iterator(session, error))
    if (entry.path().filename() != "caller.txt") only_caller = false;
  if (error || !only_caller) return;
  fs::remove(session / "caller.txt", error);
  fs::remove(session, error);
}

std::vector<Unfinished> claim_unfinished(const fs::path& spool) {
  std::vector<Unfinished> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(spool / WORDS, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".")) continue;  // one being made, or settled by another door
    int fd = open(entry.path().c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    // Held: its door still runs, or another door is settling it.
    struct stat held {};
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &held) != 0 || held.st_nlink == 0) {
      ::close(fd);
      continue;
    }
    const std::string text = read_small(fd);
    Unfinished unfinished;
    unfinished.session = spool / name;
    const std::size_t end = text.find('\n');
    unfinished.started = std::atoll(text.substr(0, end).c_str());
    if (end != std::string::npos) unfinished.caller = text.substr(end + 1, text.find('\n', end + 1) - end - 1);
    // This door's from here: the word is renamed where no other looks, and
    // the lock ends with it.
    const fs::path claimed = spool / WORDS / ("." + name + ".settling");
    if (rename(entry.path().c_str(), claimed.c_str()) == 0) found.push_back(unfinished);
    ::close(fd);
  }
  return found;
}

void settle_unfinished(const fs::path& spool, const Unfinished& unfinished) {
  unlink((spool / WORDS / ("." + unfinished.session.filename().string() + ".settling")).c_str());
  std::error_code error;
  if (fs::is_directory(fs::symlink_status(unfinished.session, error))) remove_if_empty(unfinished.session);
}
