// morvex-review export [--json] [--since DATE] [SPOOL]: everything that
// arrived, new and reviewed, each application in full, oldest first: for a
// record of the group's own, a mail, a spreadsheet made from the JSON.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace review {

// `operands` is at most the SPOOL (else MORVEX_SPOOL, else the default);
// `since` a date that parse_utc_date takes. Returns the exit status.
int export_command(const std::vector<std::string>& operands, bool json, const std::optional<std::string>& since);

}  // namespace review
