// A run that cannot begin: said before anything is drawn, in words that any
// terminal or BBS log shows as they are.
#pragma once

#include <string_view>

#include "settings/host_settings.h"

// `why` on standard error, for the host's log, and on standard output as a
// few plain lines for whoever is at the screen (once, when the two are the
// same terminal); then `status`, to be returned from main.
int refuse_to_start(std::string_view why, int status);

// What a caller is told of a settings file that is wrong: nothing of the
// file, whose path and values are the host's business (a value may be a
// secret), only that the door is shut for now.
inline constexpr std::string_view SETTINGS_CLOSED_NOTICE = "The application is closed for a moment; please try later.";

// A settings file that is wrong: the caller's line `caller_fd` gets the
// notice above as one plain line; standard error, when it is not that same
// file (the caller's terminal), gets "morvex-apply: " and settings_error_line(error).
// Returns EXIT_BAD_SETTINGS, to end with.
int refuse_bad_settings(const SettingsError& error, int caller_fd);
