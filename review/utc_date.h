// A date on the command line (export --since, prune --archived-before):
// UTC, as the session directories are named, so that a date means the same
// whatever the host's time zone.
#pragma once

#include <ctime>
#include <optional>
#include <string_view>

namespace review {

// YYYY-MM-DD (its midnight) or YYYY-MM-DDTHH:MM:SSZ, as UTC seconds;
// nothing for anything else, a day that does not exist among it.
std::optional<std::time_t> parse_utc_date(std::string_view text);

}  // namespace review
