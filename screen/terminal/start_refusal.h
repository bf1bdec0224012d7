// A run that cannot begin: said before anything is drawn, in words that any
// terminal or BBS log shows as they are.
#pragma once

#include <string_view>

// `why` on standard error, for the host's log, and on standard output as a
// few plain lines for whoever is at the screen (once, when the two are the
// same terminal); then `status`, to be returned from main.
int refuse_to_start(std::string_view why, int status);
