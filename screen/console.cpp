#include "screen/console.h"

#include <optional>
#include <string>
#include <utility>

#include "screen/console_backend.h"
#include "screen/pc_vocabulary.h"
#include "screen/text_memory.h"

namespace {

// The scan code of an extended key whose 0 has been handed out already, and
// the installation of the backend that gave it.
struct PendingScanCode {
  std::uint64_t installation;
  int code;
};
std::optional<PendingScanCode> pending_scan_code;

// forgive_enter's: the next plain line drops an Enter that comes first.
bool enter_forgiven = false;

std::optional<int> take_pending_scan_code() {
  if (!pending_scan_code) return std::nullopt;
  PendingScanCode pending = *pending_scan_code;
  pending_scan_code.reset();
  if (pending.installation != console_backend_installations()) return std::nullopt;
  return pending.code;
}

ConsoleBackend& the_backend() {
  ConsoleBackend* backend = installed_console_backend();
  if (backend == nullptr) throw ProgramEnd{EXIT_INPUT_ENDED};
  return *backend;
}

KeyEvent wait_for_key(WaitKind kind) {
  ConsoleBackend& console = the_backend();
  console.present(text_screen, kind);
  return console.next_key();
}

// False at the screen's last cell, where the cursor cannot move on.
bool advance_cursor() {
  CursorPos& at = text_screen.cursor;
  if (at.x < SCREEN_COLUMNS - 1) {
    ++at.x;
  } else if (at.y < SCREEN_ROWS - 1) {
    at.x = 0;
    ++at.y;
  } else {
    return false;
  }
  return true;
}

void retreat_cursor() {
  CursorPos& at = text_screen.cursor;
  if (at.x > 0) {
    --at.x;
  } else if (at.y > 0) {
    at.x = SCREEN_COLUMNS - 1;
    --at.y;
  }
}

// The echo replaces only the character byte: the cell keeps its colour.
void echo_character(int code) {
  CursorPos at = text_screen.cursor;
  int index = cell_index(at.y, at.x);
  if (index >= 0 && index < SCREEN_CELLS)
    FARPTR[index] = make_cell(static_cast<std::uint8_t>(code), cell_attribute(FARPTR[index]));
}

}  // namespace

int getch() {
  if (std::optional<int> code = take_pending_scan_code()) return *code;
  KeyEvent key = wait_for_key(WaitKind::key);
  if (key.extended) {
    pending_scan_code = PendingScanCode{console_backend_installations(), key.code};
    return 0;
  }
  return key.code;
}

int read_key_press() {
  pending_scan_code.reset();
  KeyEvent key = wait_for_key(WaitKind::key);
  return key.extended ? 0 : key.code;
}

void read_line(char* buffer, std::size_t capacity) {
  // The second half of an extended key is no text.
  pending_scan_code.reset();
  std::size_t length = 0;
  // Characters echoed at the last cell of the screen, where the cursor
  // stood still: taking them back must not move it over cells that were
  // never part of the line.
  std::size_t echoed_in_place = 0;
  if (capacity > 0) buffer[0] = '\0';
  for (;;) {
    KeyEvent key = wait_for_key(WaitKind::line);
    if (key.extended) continue;
    if (key.code == KEY_ENTER) {
      CursorPos& at = text_screen.cursor;
      at.x = 0;
      if (at.y < SCREEN_ROWS - 1) ++at.y;
      return;
    }
    if (key.code == KEY_BACKSPACE) {
      if (length == 0) continue;
      buffer[--length] = '\0';
      if (echoed_in_place > 0) {
        --echoed_in_place;
      } else {
        retreat_cursor();
      }
      echo_character(' ');
      continue;
    }
    if (!is_text_key(key.code)) continue;
    if (length + 1 >= capacity) {
      bell();
      continue;
    }
    buffer[length++] = static_cast<char>(key.code);
    buffer[length] = '\0';
    echo_character(key.code);
    if (!advance_cursor()) ++echoed_in_place;
  }
}

void bell() { the_backend().ring_bell(); }

bool plain_console() {
  ConsoleBackend* backend = installed_console_backend();
  return backend != nullptr && backend->shows_plain_lines();
}

void write_plain(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    bool kept = (c >= 0x20 && c <= 0x7E) || c == '\r' || c == '\n' || c == '\a';
    out += kept ? c : '?';
  }
  the_backend().write_text(out);
}

void write_plain_line(std::string_view text) {
  write_plain(text);
  the_backend().write_text("\r\n");
}

void forgive_enter() { enter_forgiven = true; }

PlainLineEnd read_plain_line(char* buffer, std::size_t capacity, PlainLine kind) {
  pending_scan_code.reset();
  const bool forgiving = std::exchange(enter_forgiven, false);
  bool first = true;
  std::size_t length = 0;
  if (capacity > 0) buffer[0] = '\0';
  for (;;) {
    KeyEvent key = wait_for_key(WaitKind::line);
    if (std::exchange(first, false) && forgiving && key == KeyEvent{false, KEY_ENTER}) continue;
    if (key.extended) continue;
    PlainLineEnd end = PlainLineEnd::enter;
    bool ends = key.code == KEY_ENTER;
    if (kind == PlainLine::essay && (key.code == KEY_CTRL_Z || key.code == KEY_ESC)) {
      end = key.code == KEY_CTRL_Z ? PlainLineEnd::ctrl_z : PlainLineEnd::esc;
      ends = true;
    }
    if (ends) {
      the_backend().write_text("\r\n");
      return end;
    }
    if (key.code == KEY_BACKSPACE) {
      if (length == 0) continue;
      buffer[--length] = '\0';
      the_backend().write_text("\b \b");
      continue;
    }
    if (!is_text_key(key.code)) {
      if (kind == PlainLine::essay) bell();
      continue;
    }
    if (length + 1 >= capacity) {
      bell();
      continue;
    }
    buffer[length++] = static_cast<char>(key.code);
    buffer[length] = '\0';
    char shown = key.code <= 0x7E ? static_cast<char>(key.code) : '?';
    the_backend().write_text(std::string_view(&shown, 1));
  }
}

void sweep_frame_delay() {
  ConsoleBackend& console = the_backend();
  console.present(text_screen, WaitKind::delay);
  console.delay(DelayKind::sweep_frame);
}

void closing_pause() {
  ConsoleBackend& console = the_backend();
  console.present(text_screen, WaitKind::delay);
  console.delay(DelayKind::closing_pause);
}

void end_program(int status) { throw ProgramEnd{status}; }
