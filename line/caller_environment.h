// What the environment says about the caller, read once at start-up: its
// variables, and whether the keys come over a network. What the locale says
// of the terminal is terminal/locale_charset.h.
#pragma once

#include <string_view>

// The caller is remote: the keys come down something that is not a terminal
// (a BBS's pipe or socket), an SSH session, or the door wrapper says so.
bool caller_is_remote(int input_fd);

// An environment variable's value, "" when unset.
std::string_view environment(const char* name);
