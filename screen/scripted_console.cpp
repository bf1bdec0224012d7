#include "screen/scripted_console.h"

ScriptedConsole::ScriptedConsole(Shows shows) : shows_(shows), previous_(installed_console_backend()) {
  install_console_backend(this);
}

// Reinstalling raises the installation count too, so a scan code getch still holds from this
// console is dropped.
ScriptedConsole::~ScriptedConsole() { install_console_backend(previous_); }

ScriptedConsole& ScriptedConsole::type(std::string_view text) {
  for (char c : text) script_.push_back({false, static_cast<std::uint8_t>(c)});
  return *this;
}

ScriptedConsole& ScriptedConsole::key(std::uint8_t code) {
  script_.push_back({false, code});
  return *this;
}

ScriptedConsole& ScriptedConsole::extended(std::uint8_t scan_code) {
  script_.push_back({true, scan_code});
  return *this;
}

int ScriptedConsole::count(DelayKind kind) const {
  int n = 0;
  for (DelayKind d : delays) n += d == kind;
  return n;
}

void ScriptedConsole::present(const TextScreen& screen, WaitKind kind) {
  ++presentations;
  if (on_present) on_present(screen, kind);
}

KeyEvent ScriptedConsole::next_key() {
  if (script_.empty()) throw ProgramEnd{EXIT_INPUT_ENDED};
  KeyEvent key = script_.front();
  // Taken off before on_key runs, so keys_left no longer counts this key there.
  script_.pop_front();
  if (on_key) on_key(key);
  return key;
}

void ScriptedConsole::ring_bell() {
  ++bells;
  if (shows_ == Shows::plain_lines) plain_text += '\a';
}

void ScriptedConsole::write_text(std::string_view text) { plain_text += text; }

void ScriptedConsole::delay(DelayKind kind) {
  delays.push_back(kind);
}
