#include "review/export_command.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "review/arrivals.h"
#include "review/safe_text.h"
#include "review/utc_date.h"

namespace review {

namespace {

constexpr int EXIT_OK = 0, EXIT_UNREADABLE = 1, EXIT_USAGE = 2;

std::string utc(std::time_t when) {
  std::tm parts{};
  gmtime_r(&when, &parts);
  char text[32];
  return std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts) > 0 ? std::string(text) : "?";
}

// A line that cannot be part of any application (the form's lines never
// start with "==> "), then the application as show prints it.
std::string text_of(const Listed& one) {
  std::string text = "==> " + printable_path(one.arrival.path.native()) + " | " + utc(one.arrival.when) + " | " +
                     (one.arrival.archived ? "archived" : "new") + " <==\n";
  if (one.caller) text += caller_text(*one.caller);
  return text + show_text(one.application);
}

}  // namespace

int export_command(const std::vector<std::string>& operands, bool json, const std::optional<std::string>& since) {
  if (operands.size() > 1) {
    complain("export takes at most one SPOOL");
    return EXIT_USAGE;
  }
  std::optional<std::time_t> from;
  if (since && !(from = parse_utc_date(*since))) {
    complain("--since takes a date as YYYY-MM-DD or YYYY-MM-DDTHH:MM:SSZ (UTC), not " + printable_path(*since));
    return EXIT_USAGE;
  }
  const Inbox inbox = inbox_of(operands.empty() ? spool_from_environment() : std::filesystem::path(operands.front()));
  SpoolScan scan;
  if (!scan_told(inbox, true, scan)) return EXIT_UNREADABLE;
  int status = scan.unreadable ? EXIT_UNREADABLE : EXIT_OK;
  for (const std::string& skipped : scan.skipped) complain("skipped " + skipped);
  if (from)
    std::erase_if(scan.arrivals, [&](const Arrival& arrival) { return arrival.when < *from; });
  std::reverse(scan.arrivals.begin(), scan.arrivals.end());  // oldest first
  const std::vector<Listed> listed = read_arrivals(scan, true, status);

  std::string out;
  if (json) {
    out = "[";
    for (std::size_t i = 0; i < listed.size(); ++i) {
      std::string object = show_json(listed[i]);
      object.pop_back();  // its line feed: the array's separator follows
      out += (i ? ",\n" : "\n") + object;
    }
    out += listed.empty() ? "]\n" : "\n]\n";
  } else {
    for (std::size_t i = 0; i < listed.size(); ++i) out += (i ? "\n" : "") + text_of(listed[i]);
    if (listed.empty()) complain("nothing arrived" + std::string(from ? " since " + *since : "") + " in " +
                                 printable_path(inbox.spool.native()) + " or " + printable_path(inbox.archive.native()));
  }
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
    complain(std::string("cannot write the output: ") + std::strerror(errno));
    return EXIT_UNREADABLE;
  }
  return status;
}

}  // namespace review
