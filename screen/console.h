// Console services: keys without echo, line input with echo into the cells,
// the bell and the two delays. The screen is brought up to date before every
// wait, so whatever the cells hold is on view while the program waits.
#pragma once

#include <cstddef>
#include <string_view>

// One key code 0-255 without echo. An extended key gives 0, and the next
// call gives its scan code.
int getch();

// One key press for a screen that takes a single key: a character's code,
// or 0 for an extended key, which is taken whole. Nothing of it is left for
// the next read.
int read_key_press();

// Reads one line with echo at the cursor into buffer (capacity bytes, the
// terminating zero included). Each character replaces the character byte of
// the cell under the cursor, keeps its attribute, and moves the cursor on;
// Backspace takes back the last character; Enter moves the cursor to column 0
// of the next row and ends the line, which is stored without its line end.
// A key that would not fit rings the bell and is refused; keys that are not
// text change nothing.
void read_line(char* buffer, std::size_t capacity);

// The only error signal.
void bell();

// ---------------------------------------------------------------- plain run
// Lines of plain ASCII instead of the screen (console_backend.h): the text
// memory still holds what the program keeps there (the essay), but nothing
// of it is shown.

// Whether the installed console shows plain lines.
bool plain_console();

// Text as it stands; "\r\n" ends a line. Bytes outside printable ASCII go
// out as '?', but for CR, LF and the bell.
void write_plain(std::string_view text);
// `text` and a line end.
void write_plain_line(std::string_view text = {});

// Which keys a plain line takes and what ends it.
enum class PlainLine {
  answer,  // as read_line takes an answer: Enter ends it, other keys that are no text do nothing
  essay,   // as the essay editor: Ctrl-Z and Esc end it too, and other control codes ring the bell
};
enum class PlainLineEnd { enter, ctrl_z, esc };

// Reads one line into buffer (capacity bytes, the terminating zero
// included) with the characters read_line accepts, echoed as plain text (a
// character outside ASCII as '?', Backspace as BS, space, BS) and followed
// by a line end. The buffer holds the line typed so far at every moment,
// also when the run ends meanwhile. A key that would not fit rings the bell
// and is refused.
PlainLineEnd read_plain_line(char* buffer, std::size_t capacity, PlainLine kind = PlainLine::answer);

// A choice taken from one key (a role's number): when the next key a plain
// line reads is Enter, it is the Enter typed after that key, and is dropped.
void forgive_enter();

// The frame delay of the colour sweep, and the pause of the closing screens.
void sweep_frame_delay();
void closing_pause();

// Thrown to end the run; main() returns its status. The console throws it
// when input has ended or the line has hung up, CLOSE_UP with status 0. A
// part of the program that must leave things in order on the way out (the
// essay editor, which saves what was typed) catches it and throws it on.
struct ProgramEnd {
  int status;
};

// Exit statuses other than the farewell's 0.
constexpr int EXIT_INPUT_ENDED = 1;
// The host set the run up wrong (a setting, a drop file): said on stderr.
constexpr int EXIT_BAD_SETUP = 2;
// A limit of time ended the run, as a hang-up would: the host's idle limit
// (no key pressed for that long), or the run's time limit (the time a BBS
// had left for the caller).
constexpr int EXIT_IDLE = 3;
constexpr int EXIT_TIME_UP = 4;
constexpr int exit_status_for_signal(int signal_number) { return 128 + signal_number; }

// Ends the run with `status` (unwinds to main, which returns it).
[[noreturn]] void end_program(int status);
