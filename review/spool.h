// The spool the door wrapper fills: one directory per session, named by its
// UTC start time and the wrapper's process id, holding the files that
// session's applications left.
//
//   <SPOOL>/20240501T120000Z-4242/ab-lit.app
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace review {

// Where the door wrapper puts the sessions unless MORVEX_SPOOL says else.
inline constexpr const char* DEFAULT_SPOOL = "/var/lib/morvex-apply/applications";

// A file found in the spool, and when it arrived.
struct Arrival {
  std::filesystem::path path;
  std::string session;          // the session directory's name; empty for a file in the spool itself
  std::time_t when = 0;         // UTC seconds
  bool when_from_session = false;  // the session's name gave the time, not the file's mtime
  bool archived = false;           // found in the archive beside the spool: reviewed
};

struct SpoolScan {
  std::vector<Arrival> arrivals;  // newest first
  // Entries that are no application's place (links, devices, directories
  // within sessions) and entries that could not be read, each with why.
  std::vector<std::string> skipped;
  bool unreadable = false;  // some entry could not be read
};

// The session's start time from its name, <%Y%m%dT%H%M%SZ>-<pid>[-node<n>].
std::optional<std::time_t> session_time(std::string_view name);

// Newest first: by time, then by session, then by path.
void sort_newest_first(std::vector<Arrival>& arrivals);

// Every regular file in the sessions of `spool` and in `spool` itself.
// Throws std::filesystem::filesystem_error when the spool cannot be read.
SpoolScan scan_spool(const std::filesystem::path& spool);

// The entry's own modification time (a link's own: it is not followed), UTC
// seconds.
std::time_t modification_time(const std::filesystem::path& path, std::error_code& error);

}  // namespace review
