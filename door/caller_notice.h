// What a caller who gets no session is told, on their own line (the
// terminal, or a socket door's socket), in plain words: CR LF and ASCII
// only, since the line is still as the caller's software or the BBS left
// it, which may be a terminal of plain text.
#pragma once

#include <string_view>

#include "line/start_refusal.h"

namespace notice {
inline constexpr std::string_view BUSY = "Every line is busy, try later.";
inline constexpr std::string_view CLOSED = SETTINGS_CLOSED_NOTICE;
inline constexpr std::string_view BAD_DROP_FILE = "This door cannot start: its drop file is wrong. Please tell the sysop.";
inline constexpr std::string_view NO_ROOM = "This door cannot take applications now. Please tell the sysop.";
}  // namespace notice

// `words` on a line of their own on `fd`. telnetd closes the connection the
// moment its program ends, losing what it has not yet read from the
// terminal: on a terminal the words are given a second to get through.
void tell_caller(int fd, std::string_view words);
