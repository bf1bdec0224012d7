#include "review/spool.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "review/caller_note.h"
#include "review/safe_text.h"

namespace review {

namespace fs = std::filesystem;

namespace {

bool digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int number(std::string_view text) {
  int n = 0;
  for (char c : text) n = n * 10 + (c - '0');
  return n;
}

void skip(SpoolScan& scan, const fs::path& path, const std::string& why) {
  scan.skipped.push_back(printable_path(path.native()) + ": " + why);
}

void add_file(SpoolScan& scan, const fs::path& path, const std::string& session) {
  Arrival arrival{path, session};
  if (std::optional<std::time_t> started = session_time(session)) {
    arrival.when = *started;
    arrival.when_from_session = true;
  } else {
    std::error_code error;
    arrival.when = modification_time(path, error);
    if (error) {
      skip(scan, path, error.message());
      scan.unreadable = true;
      return;
    }
  }
  scan.arrivals.push_back(std::move(arrival));
}

// Links are not followed: what arrived is what the program wrote where it
// ran, and a link could show the reader a file from anywhere.
void add_entries(SpoolScan& scan, const fs::path& directory, const std::string& session) {
  std::error_code error;
  fs::directory_iterator entries(directory, error);
  if (error) {
    skip(scan, directory, error.message());
    scan.unreadable = true;
    return;
  }
  for (const fs::directory_entry& entry : entries) {
    const fs::file_status status = entry.symlink_status(error);
    // A directory at the top whose name begins with a dot is the door
    // wrapper's own (its seats, .seats), never a session: the wrapper's
    // session names begin with the date.
    if (!error && session.empty() && fs::is_directory(status) && entry.path().filename().native().starts_with('.'))
      continue;
    if (error) {
      skip(scan, entry.path(), error.message());
      scan.unreadable = true;
    } else if (fs::is_regular_file(status)) {
      // Who the caller was on the BBS, which the wrapper keeps beside the
      // applications; no arrival of its own.
      if (!session.empty() && entry.path().filename() == CALLER_NOTE) continue;
      add_file(scan, entry.path(), session);
    } else if (fs::is_directory(status) && session.empty()) {
      add_entries(scan, entry.path(), entry.path().filename().string());
    } else {
      skip(scan, entry.path(), fs::is_symlink(status) ? "a link, not followed" : "not a regular file");
    }
  }
}

}  // namespace

std::optional<std::time_t> session_time(std::string_view name) {
  // 20240501T120000Z-4242, or 20240501T120000Z-4242-node3 for a BBS's node.
  if (std::size_t node = name.find("-node", 17); node != std::string_view::npos && digits(name.substr(node + 5)))
    name = name.substr(0, node);
  if (name.size() < 18 || name[8] != 'T' || name[15] != 'Z' || name[16] != '-') return std::nullopt;
  if (!digits(name.substr(0, 8)) || !digits(name.substr(9, 6)) || !digits(name.substr(17))) return std::nullopt;
  using namespace std::chrono;
  const year_month_day date{year{number(name.substr(0, 4))}, month{static_cast<unsigned>(number(name.substr(4, 2)))},
                            day{static_cast<unsigned>(number(name.substr(6, 2)))}};
  const int hours = number(name.substr(9, 2)), minutes = number(name.substr(11, 2)), seconds = number(name.substr(13, 2));
  if (!date.ok() || hours > 23 || minutes > 59 || seconds > 60) return std::nullopt;
  const sys_seconds at = sys_days{date} + std::chrono::hours{hours} + std::chrono::minutes{minutes} +
                         std::chrono::seconds{seconds};
  return system_clock::to_time_t(at);
}

std::time_t modification_time(const fs::path& path, std::error_code& error) {
  // The entry's own time: a link put in its place meanwhile is not followed.
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) {
    error = std::error_code(errno, std::generic_category());
    return 0;
  }
  error.clear();
  return status.st_mtim.tv_sec;
}

SpoolScan scan_spool(const fs::path& spool) {
  SpoolScan scan;
  std::error_code error;
  const fs::file_status status = fs::status(spool, error);
  if (!error && !fs::is_directory(status)) error = std::make_error_code(std::errc::not_a_directory);
  if (!error) fs::directory_iterator(spool, error);
  if (error) throw fs::filesystem_error("cannot read the spool", spool, error);
  add_entries(scan, spool, "");
  sort_newest_first(scan.arrivals);
  return scan;
}

void sort_newest_first(std::vector<Arrival>& arrivals) {
  std::sort(arrivals.begin(), arrivals.end(), [](const Arrival& a, const Arrival& b) {
    if (a.when != b.when) return a.when > b.when;
    if (a.session != b.session) return a.session > b.session;
    return a.path < b.path;
  });
}

}  // namespace review
