// What the environment says about the caller's terminal, read once at
// start-up: the locale, the terminal type, and whether the keys come over a
// network.
#pragma once

#include <string_view>

#include "screen/terminal/terminal_profile.h"

// Loads the locale the environment names (setlocale) and says which
// characters it means the terminal speaks.
Charset charset_of_locale();

// The caller is remote: the keys come down something that is not a terminal
// (a BBS's pipe or socket), an SSH session, or the door wrapper says so.
bool caller_is_remote(int input_fd);

// An environment variable's value, "" when unset.
std::string_view environment(const char* name);
