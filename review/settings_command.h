// morvex-review settings [KEY]: the host's settings file, checked as every
// hosted session checks it, and shown back; the door wrapper reads its
// values through this.
#pragma once

#include <string>
#include <vector>

namespace review {

// Prints every `key = value`, or the value of the one key named (an empty
// line for none); returns the exit status. A settings file that is wrong is
// told on stderr as FILE:LINE: what, with status 2.
int settings_command(const std::vector<std::string>& operands);

}  // namespace review
