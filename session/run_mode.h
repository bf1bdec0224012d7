// Which run a caller gets: the full screen, or the plain run of lines of
// ASCII (a terminal that takes no ANSI, an applicant with a screen reader).
#pragma once

#include <optional>
#include <string_view>

enum class RunMode { full_screen, plain };

// The host's setting non_ansi: what a caller whose terminal takes no ANSI
// gets, the plain run or one line that turns them away.
enum class NonAnsi { plain, refuse };

// MORVEX_MODE's value ("" when unset): "plain" asks for the plain run
// whatever the terminal; "auto" or nothing leaves it to the terminal.
// Anything else throws std::invalid_argument with the words for the host.
bool plain_run_requested(std::string_view value);

// The run's mode once run_on_terminal has chosen it (nothing before, and
// for a caller turned away): the door's log line says it.
std::optional<RunMode> chosen_run_mode();
void note_run_mode(std::optional<RunMode> mode);
// "plain" or "full-screen", as the log writes it.
std::string_view run_mode_name(RunMode mode);
