// morvex-review dropfile PATH [KEY]: a BBS's drop file read as the program
// reads it, and its values shown. The door wrapper names the session by the
// node, gives the program the time left and keeps the rest beside the
// applications as caller.txt, which list and show read back.
#pragma once

#include <string>
#include <vector>

namespace review {

// Prints every `key = value`, or the value of the one key named; returns
// the exit status. A drop file that cannot be read or is wrong is told on
// stderr as PATH: what, with status 2.
int drop_file_command(const std::vector<std::string>& operands);

}  // namespace review
