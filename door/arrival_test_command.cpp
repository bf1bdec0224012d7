#include "door/arrival_test_command.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "door/arrival.h"
#include "review/caller_note.h"
#include "review/inbox.h"
#include "review/safe_text.h"
#include "settings/host_settings.h"

namespace {

constexpr int EXIT_NOT_ALL_WELL = 1, EXIT_USAGE = 2;

void complain(const std::string& message) {
  std::fprintf(stderr, "morvex-review: %s\n", review::printable_path(message).c_str());
}

}  // namespace

int arrival_test_command(const std::vector<std::string>& operands) {
  if (operands.size() != 1) {
    complain("arrival-test takes one SESSION or SESSION/FILE");
    return EXIT_USAGE;
  }
  const char* config = std::getenv("MORVEX_CONFIG");
  HostSettings settings;
  try {
    settings = load_host_settings(true, config != nullptr ? config : "");
  } catch (const SettingsError& error) {
    complain(settings_error_line(error));
    return EXIT_USAGE;
  }
  if (settings.on_arrival.empty()) {
    complain("no on_arrival is set: there is nothing to run");
    return EXIT_NOT_ALL_WELL;
  }
  const review::Inbox inbox = review::inbox_of(review::spool_from_environment());
  const std::optional<review::Target> target = review::find_in_inbox(inbox, operands.front());
  if (!target) {
    complain("no session or application " + operands.front() + " in " + inbox.spool.string());
    return EXIT_NOT_ALL_WELL;
  }
  ArrivalWork work;
  work.command = settings.on_arrival;
  work.session = target->root / target->entry;
  work.session_ending = "arrival test";
  work.spool = inbox.spool.string();
  work.config = config != nullptr ? config : "";
  if (const char* timeout = std::getenv("MORVEX_ARRIVAL_TIMEOUT"); timeout != nullptr && std::atoi(timeout) > 0)
    work.timeout_seconds = std::atoi(timeout);
  if (std::optional<review::CallerNote> caller = review::read_caller_note(work.session)) work.node = caller->node;
  for (const ApplicationFacts& facts : applications_of(work.session))
    if (target->file.empty() || facts.file.filename() == target->file) work.applications.push_back(facts);
  if (work.applications.empty()) {
    complain("no application in " + target->path().string());
    return EXIT_NOT_ALL_WELL;
  }
  return run_arrivals(work, true) ? 0 : EXIT_NOT_ALL_WELL;
}
