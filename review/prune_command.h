// morvex-review prune --archived-before DATE [--dry-run] [SPOOL]: the
// archive thinned out, for a group that keeps reviewed applications only so
// long. Only the archive is ever touched: what is in the spool has not been
// reviewed, and nothing there is removed, whatever its date.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace review {

// Removes each application of the archive beside SPOOL (else MORVEX_SPOOL,
// else the default) archived before `before` (a date parse_utc_date takes),
// and a session of the archive left with no application; with `dry_run`,
// says what it would remove and removes nothing. Returns the exit status.
int prune_command(const std::vector<std::string>& operands, const std::optional<std::string>& before, bool dry_run);

}  // namespace review
