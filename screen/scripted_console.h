// A console without a terminal: keys come from a script, delays are recorded
// instead of slept, bells are counted. Tests, fuzzers and
// the benchmark drive the whole program in process with it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/console_backend.h"
#include "screen/pc_vocabulary.h"

class ScriptedConsole : public ConsoleBackend {
 public:
  // What the console shows: the screen, or plain lines (the plain run).
  enum class Shows { screen, plain_lines };
  explicit ScriptedConsole(Shows shows = Shows::screen);  // installs itself as the console backend
  ~ScriptedConsole() override;  // and uninstalls itself

  // The script. Keys are taken in the order they were added.
  ScriptedConsole& type(std::string_view text);  // each byte a character key
  ScriptedConsole& key(std::uint8_t code);
  ScriptedConsole& extended(std::uint8_t scan_code);
  std::size_t keys_left() const { return script_.size(); }

  // Called at every presentation, before the wait it precedes.
  std::function<void(const TextScreen&, WaitKind)> on_present;
  // Called with each key as it is taken.
  std::function<void(KeyEvent)> on_key;

  // What happened.
  int bells = 0;
  int presentations = 0;
  std::vector<DelayKind> delays;
  int count(DelayKind kind) const;
  // A plain console's output, every byte the program wrote, with a BEL
  // where the bell rang.
  std::string plain_text;

  // ConsoleBackend. next_key throws ProgramEnd{EXIT_INPUT_ENDED} when the
  // script has run out, as the terminal does when input ends.
  void present(const TextScreen& screen, WaitKind kind) override;
  KeyEvent next_key() override;
  void ring_bell() override;
  void delay(DelayKind kind) override;
  bool shows_plain_lines() const override { return shows_ == Shows::plain_lines; }
  void write_text(std::string_view text) override;

 private:
  Shows shows_;
  std::deque<KeyEvent> script_;
  ConsoleBackend* previous_;
};
