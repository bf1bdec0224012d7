// morvex-review settings [KEY] and settings --check [FILE]: the host's
// settings file, checked as every hosted session checks it, and shown back;
// the door wrapper reads its values through this, and a sysop checks a file
// with it before putting it in place.
#pragma once

#include <string>
#include <vector>

namespace review {

// Prints every `key = value`, or the value of the one key named (an empty
// line for none); returns the exit status. A settings file that is wrong is
// told on stderr as FILE:LINE: what, with status 2.
int settings_command(const std::vector<std::string>& operands);

// Checks FILE (the one operand), else the file a session would read, and
// says on stdout that it is good; one that is wrong is told on stderr in the
// host's line (settings_error_line), with status 2.
int settings_check_command(const std::vector<std::string>& operands);

}  // namespace review
