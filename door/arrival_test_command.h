// morvex-review arrival-test SESSION[/FILE]: the host's on_arrival run on an
// application already in the spool, as the door runs it when a session
// ends, waited for and told on stderr; for a sysop who has just set the
// command up, or whose command failed and who wants it run again.
#pragma once

#include <string>
#include <vector>

// Status 0 when every command ended well, 1 when one did not (or there was
// nothing to run), 2 for a wrong call or settings file.
int arrival_test_command(const std::vector<std::string>& operands);
