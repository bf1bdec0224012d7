// The key decoder: the terminal's input bytes in, the PC's key codes out.
// No I/O and no clock of its own: the caller says what time it is with every
// call, so that the escape timeout is as testable as the rest.
//
// What comes out, in the order the bytes came in:
//   - characters as their code page 437 codes (UTF-8 decoded first when the
//     locale is UTF-8, raw bytes taken as code page 437 otherwise);
//   - Backspace 8 (from 0x08 and 0x7F alike, as terminals of every kind send
//     one or the other), Enter 13, Esc 27, Ctrl-letters 1-26;
//   - keys without a character (arrows, Home, F1 ..., Alt-letters) as
//     extended keys with their PC scan codes;
//   - a letter and a combining mark that come together as the code page's
//     accented letter;
//   - a bell for a typed character that has no code page 437 form and for
//     bytes that are not valid UTF-8 (raw C1 bytes 0x80-0x9F included).
//
// Escape sequences are recognised in their xterm, VT220, rxvt and Linux
// console forms, CSI and SS3, with xterm's modifier parameters; the BBS
// terminals' ESC[K End, ESC[@ Insert, ESC[V PgUp and ESC[U PgDn are always
// understood too, since no other terminal sends them as anything else.
//
// A sequence that is not a key (an unknown CSI or SS3, a mouse report in
// its SGR or X10 form, a focus report, an overlong one) is consumed whole and gives ONE extended key with
// scan code UNKNOWN_SCAN_CODE, so that the program can refuse it with its
// bell. String sequences (OSC, DCS, APC, PM, SOS) are swallowed up to their
// terminator and give nothing at all: they are never keys, and their bodies
// never leak out as typed characters.
//
// The terminal's answer to a cursor position request is no key either: while
// the console awaits one, the next report (CSI row ; column R, however late)
// is kept aside for it. Otherwise CSI 1;2R is Shift-F3, as xterm sends it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "screen/console_backend.h"
#include "terminal/input_settings.h"

constexpr std::uint8_t UNKNOWN_SCAN_CODE = 0xFF;

// Once a sequence has begun (ESC [, ESC O, a string, a UTF-8 lead byte), the
// rest may come later over a slow link: it is given this long between bytes
// before the sequence is taken as cut short.
constexpr std::int64_t SEQUENCE_TIMEOUT_MS = 250;

struct KeyDecoderOptions {
  bool utf8 = true;                  // the terminal speaks UTF-8
  std::uint8_t erase_character = 0;  // the tty's erase character, 0 if none
  std::int64_t escape_timeout_ms = LOCAL_ESCAPE_TIMEOUT_MS;
};

// Where the terminal said its cursor is, 1-based as it says it.
struct CursorReport {
  int row = 0;
  int column = 0;
  friend bool operator==(CursorReport, CursorReport) = default;
};

// One outcome of decoding: a key, or a bell for input that is no key.
struct DecodedInput {
  enum class Kind : std::uint8_t { key, bell };
  Kind kind = Kind::key;
  KeyEvent key{};

  static constexpr DecodedInput of(KeyEvent key) { return {Kind::key, key}; }
  static constexpr DecodedInput character(std::uint8_t code) { return {Kind::key, {false, code}}; }
  static constexpr DecodedInput extended(std::uint8_t scan_code) { return {Kind::key, {true, scan_code}}; }
  static constexpr DecodedInput bell() { return {Kind::bell, {}}; }
  friend bool operator==(const DecodedInput&, const DecodedInput&) = default;
};

class KeyDecoder {
 public:
  explicit KeyDecoder(KeyDecoderOptions options = {});

  // Decodes `bytes`, which arrived at `now_ms`. Whatever was pending from
  // before and has timed out by `now_ms` is completed first.
  void feed(std::string_view bytes, std::int64_t now_ms);
  // Completes a pending Esc or cut-short sequence whose time is up.
  void expire(std::int64_t now_ms);
  // Completes whatever is pending, as at the end of input.
  void flush();
  // When the pending Esc or sequence times out; nothing when none is pending.
  std::optional<std::int64_t> pending_deadline() const;

  // From now on raw bytes are code page 437 (false) or UTF-8 (true); what is
  // decoded already stays as it was.
  void set_utf8(bool utf8) { options_.utf8 = utf8; }

  // The next cursor position report is kept for cursor_report() instead of
  // being taken as a key, whenever it comes.
  void await_cursor_report() { awaiting_report_ = true; }
  // The report awaited, once it has come; taking it ends the wait.
  std::optional<CursorReport> cursor_report();

  // The decoded keys and bells, oldest first.
  std::optional<DecodedInput> take();
  std::size_t queued() const { return queue_.size(); }

  // Beyond this many undelivered outcomes new ones are dropped; the real
  // terminal stops reading well before, so that typed-ahead keys wait in the
  // tty instead.
  static constexpr std::size_t MAX_QUEUED = 16384;

 private:
  enum class State : std::uint8_t { ground, utf8, escape, csi, ss3, linux_function, x10_mouse, string, string_escape };

  void step(std::uint8_t byte, std::int64_t now_ms);
  void ground(std::uint8_t byte, std::int64_t now_ms);
  void after_escape(std::uint8_t byte, std::int64_t now_ms);
  void in_csi(std::uint8_t byte, std::int64_t now_ms);
  void in_ss3(std::uint8_t byte, std::int64_t now_ms);
  void in_linux_function(std::uint8_t byte, std::int64_t now_ms);
  void in_x10_mouse();
  void in_string(std::uint8_t byte);
  void in_string_escape(std::uint8_t byte, std::int64_t now_ms);
  void in_utf8(std::uint8_t byte, std::int64_t now_ms);
  void finish_csi(std::uint8_t final_byte);
  void finish_ss3(std::uint8_t final_byte);
  bool compose_into_last(char32_t mark);
  void complete_on_timeout();
  // Ends a sequence that a foreign byte broke off, then decodes that byte.
  void break_off(std::uint8_t byte, std::int64_t now_ms);
  void collect(std::uint8_t byte);
  void push(DecodedInput outcome);

  KeyDecoderOptions options_;
  State state_ = State::ground;
  std::int64_t deadline_ms_ = 0;
  // The parameter and intermediate bytes of the CSI or SS3 being read; only
  // the first few are kept, the rest just counted as overlong.
  static constexpr std::size_t MAX_PARAMETERS = 32;
  char parameters_[MAX_PARAMETERS] = {};
  std::size_t parameter_length_ = 0;
  bool overlong_ = false;
  // The UTF-8 character being read.
  char32_t code_point_ = 0;
  int continuation_left_ = 0;
  char32_t smallest_allowed_ = 0;
  // The three bytes of an X10 mouse report still to come.
  int mouse_bytes_left_ = 0;
  // A CR was last: an LF or NUL right after it belongs to the same Enter.
  bool after_cr_ = false;
  std::int64_t cr_ms_ = 0;
  bool awaiting_report_ = false;
  std::optional<CursorReport> report_;
  std::deque<DecodedInput> queue_;
};
