#include "review/prune_command.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "review/application_reading.h"
#include "review/arrivals.h"
#include "review/caller_note.h"
#include "review/file_reading.h"
#include "review/safe_text.h"
#include "review/utc_date.h"

namespace review {

namespace fs = std::filesystem;

namespace {

constexpr int EXIT_OK = 0, EXIT_UNREADABLE = 1, EXIT_USAGE = 2;

// When an entry of the archive was put there. The archive keeps no date of
// its own; moving an entry in (a rename) sets its change time, which nobody
// can set back: a later chown, chmod or restore from a backup only makes
// it later, so that an application is kept longer, never removed sooner.
std::time_t changed(const struct stat& status) { return status.st_ctim.tv_sec; }

// The names in a directory, dot names aside (the wrapper's own, or a way
// up), sorted; false and why when it cannot be read.
bool names_in(int directory_fd, std::vector<std::string>& names, std::string& why) {
  const int copy = fcntl(directory_fd, F_DUPFD_CLOEXEC, 0);
  DIR* directory = copy >= 0 ? fdopendir(copy) : nullptr;
  if (directory == nullptr) {
    why = std::strerror(errno);
    if (copy >= 0) close(copy);
    return false;
  }
  errno = 0;
  while (const dirent* entry = readdir(directory)) {
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    errno = 0;
  }
  const int error = errno;
  closedir(directory);
  if (error != 0) {
    why = std::strerror(error);
    return false;
  }
  std::sort(names.begin(), names.end());
  return true;
}

class Pruning {
 public:
  Pruning(fs::path archive, std::time_t before, bool dry_run) : archive_(std::move(archive)), before_(before), dry_run_(dry_run) {}

  // Everything at the top of the archive: sessions, and files archived
  // from the spool itself.
  void run(int archive_fd) {
    std::vector<std::string> names;
    std::string why;
    if (!names_in(archive_fd, names, why)) return fail(archive_, why);
    for (const std::string& name : names) {
      struct stat status {};
      if (fstatat(archive_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        fail(archive_ / name, std::strerror(errno));
      } else if (S_ISDIR(status.st_mode)) {
        session(archive_fd, name, status);
      } else if (S_ISREG(status.st_mode)) {
        if (is_application(archive_ / name) && changed(status) < before_) remove(archive_fd, archive_ / name, 0);
      } else {
        complain("kept " + printable_path((archive_ / name).native()) + ": " + not_a_file(status.st_mode));
      }
    }
  }

  const std::string& out() const { return out_; }
  int removed() const { return removed_; }
  bool failed() const { return failed_; }

 private:
  // A session of the archive: its applications archived before the date
  // go; the session goes too when nothing is left but its caller.txt.
  void session(int archive_fd, const std::string& name, const struct stat& session_status) {
    const fs::path path = archive_ / name;
    const int fd = openat(archive_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail(path, std::strerror(errno));
    std::vector<std::string> names;
    std::string why;
    if (!names_in(fd, names, why)) {
      close(fd);
      return fail(path, why);
    }
    std::vector<std::string> going;
    bool kept = false, caller_note = false;
    for (const std::string& entry : names) {
      struct stat status {};
      if (fstatat(fd, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        fail(path / entry, std::strerror(errno));
        kept = true;
      } else if (S_ISREG(status.st_mode) && entry == CALLER_NOTE) {
        caller_note = true;
      } else if (S_ISREG(status.st_mode) && is_application(path / entry)) {
        // Archived alone, a file was moved into a session that was there
        // already; moved with its session, the session was: the later of
        // the two.
        if (std::max(changed(status), changed(session_status)) < before_) {
          going.push_back(entry);
        } else {
          kept = true;
        }
      } else {
        if (!S_ISREG(status.st_mode)) complain("kept " + printable_path((path / entry).native()) + ": " + not_a_file(status.st_mode));
        kept = true;
      }
    }
    bool all_gone = true;
    for (const std::string& entry : going) all_gone = remove(fd, path / entry, 0) && all_gone;
    if (!kept && all_gone && !going.empty()) {
      if (caller_note) all_gone = remove(fd, path / CALLER_NOTE, 0, false);
      if (all_gone) remove(archive_fd, path, AT_REMOVEDIR, false);
    }
    close(fd);
  }

  // Read as list reads it: only what reads as an application goes.
  bool is_application(const fs::path& path) {
    FileRead file;
    std::string why;
    if (!read_file(path, file, why)) {
      fail(path, why);
      return false;
    }
    Reading reading = read_application(path.filename().native(), file.bytes);
    if (!reading.application) complain("kept " + printable_path(path.native()) + ": not an application: " + reading.problem);
    return reading.application.has_value();
  }

  bool remove(int directory_fd, const fs::path& path, int flags, bool counted = true) {
    const std::string shown = printable_path(path.native()) + (flags == AT_REMOVEDIR ? "/" : "");
    if (!dry_run_ && unlinkat(directory_fd, path.filename().c_str(), flags) != 0) {
      fail(path, std::string("cannot remove it: ") + std::strerror(errno));
      return false;
    }
    out_ += (dry_run_ ? "would remove " : "removed ") + shown + "\n";
    removed_ += counted;
    return true;
  }

  void fail(const fs::path& path, const std::string& why) {
    complain(printable_path(path.native()) + ": " + why);
    failed_ = true;
  }

  fs::path archive_;
  std::time_t before_;
  bool dry_run_;
  std::string out_;
  int removed_ = 0;
  bool failed_ = false;
};

// The archive must be neither the spool nor inside it, nor the other way
// round: whatever MORVEX_SPOOL says, prune never reaches an application
// that has not been reviewed.
bool apart(const fs::path& a, const fs::path& b) {
  std::error_code ignored;
  const fs::path x = fs::weakly_canonical(a, ignored), y = fs::weakly_canonical(b, ignored);
  auto within = [](const fs::path& inner, const fs::path& outer) {
    auto [end, rest] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return end == outer.end();
  };
  return !within(x, y) && !within(y, x);
}

}  // namespace

int prune_command(const std::vector<std::string>& operands, const std::optional<std::string>& before, bool dry_run) {
  if (operands.size() > 1) {
    complain("prune takes at most one SPOOL");
    return EXIT_USAGE;
  }
  if (!before) {
    complain("prune needs --archived-before DATE");
    return EXIT_USAGE;
  }
  const std::optional<std::time_t> cutoff = parse_utc_date(*before);
  if (!cutoff) {
    complain("--archived-before takes a date as YYYY-MM-DD or YYYY-MM-DDTHH:MM:SSZ (UTC), not " + printable_path(*before));
    return EXIT_USAGE;
  }
  const Inbox inbox = inbox_of(operands.empty() ? spool_from_environment() : fs::path(operands.front()));
  if (!apart(inbox.archive, inbox.spool)) {
    complain("the archive " + printable_path(inbox.archive.native()) + " and the spool " +
             printable_path(inbox.spool.native()) + " overlap: nothing pruned");
    return EXIT_USAGE;
  }
  const int archive_fd = open(inbox.archive.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (archive_fd < 0 && errno == ENOENT) {
    std::printf("Nothing archived in %s.\n", printable_path(inbox.archive.native()).c_str());
    return std::fflush(stdout) == 0 ? EXIT_OK : EXIT_UNREADABLE;
  }
  if (archive_fd < 0) {
    complain("cannot read the archive " + printable_path(inbox.archive.native()) + ": " + std::strerror(errno));
    return EXIT_UNREADABLE;
  }
  Pruning pruning(inbox.archive, *cutoff, dry_run);
  pruning.run(archive_fd);
  close(archive_fd);
  const std::string total = std::to_string(pruning.removed()) + (pruning.removed() == 1 ? " application" : " applications");
  const std::string out = pruning.out() + total + (dry_run ? " would be removed" : " removed") + " from " +
                          printable_path(inbox.archive.native()) + ", archived before " + printable_path(*before) +
                          (dry_run ? " (a dry run: nothing was removed)" : "") + ".\n";
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) return EXIT_UNREADABLE;
  return pruning.failed() ? EXIT_UNREADABLE : EXIT_OK;
}

}  // namespace review
