#include "review/arrivals.h"

#include <cstdio>
#include <filesystem>

#include "review/application_reading.h"
#include "review/file_reading.h"
#include "review/safe_text.h"

namespace review {

namespace fs = std::filesystem;

void complain(const std::string& message) { std::fprintf(stderr, "morvex-review: %s\n", message.c_str()); }

std::vector<Listed> read_arrivals(const SpoolScan& scan, bool tell, int& status) {
  constexpr int EXIT_UNREADABLE = 1;
  std::vector<Listed> listed;
  for (const Arrival& arrival : scan.arrivals) {
    FileRead file;
    std::string why;
    if (!read_file(arrival.path, file, why)) {
      if (tell) complain("cannot read " + printable_path(arrival.path.native()) + ": " + why);
      status = EXIT_UNREADABLE;
      continue;
    }
    Reading reading = read_application(arrival.path.filename().native(), file.bytes);
    if (!reading.application) {
      if (tell) complain("not an application, skipped: " + printable_path(arrival.path.native()) + ": " + reading.problem);
      continue;
    }
    listed.push_back({arrival, std::move(*reading.application), caller_of(arrival)});
  }
  return listed;
}

bool scan_told(const Inbox& inbox, bool all, SpoolScan& scan) {
  try {
    scan = scan_inbox(inbox, all);
  } catch (const fs::filesystem_error& failure) {
    complain("cannot read the spool " + printable_path(failure.path1().native()) + ": " + failure.code().message());
    return false;
  }
  return true;
}

}  // namespace review
