// The seam between the console services and whatever stands behind them: the
// real terminal, or a scripted console in tests. Everything above screen/
// talks to the console through screen/console.h, never through this.
#pragma once

#include <cstdint>
#include <string_view>

#include "screen/console.h"
#include "screen/text_memory.h"

// What the program is about to wait for; the terminal shows the cursor only
// while a key or a line is awaited.
enum class WaitKind { key, line, delay };

// The two busy delays of the original, as real pauses.
enum class DelayKind { sweep_frame, closing_pause };

// One key as the keyboard gives it: a character code, or an extended key
// (arrows, Home, F1 ...) given by its PC scan code.
struct KeyEvent {
  bool extended = false;
  std::uint8_t code = 0;
  friend bool operator==(KeyEvent, KeyEvent) = default;
};

class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  // Bring the screen on view to what `screen` holds, before a wait of `kind`.
  // `screen` is the text memory itself, which outlives every backend: one
  // may look at it again until the next present (a redraw after a resize
  // draws what it holds then) instead of copying it every frame.
  virtual void present(const TextScreen& screen, WaitKind kind) = 0;
  // Wait for the next key. Throws ProgramEnd when no key can come any more.
  virtual KeyEvent next_key() = 0;
  virtual void ring_bell() = 0;
  // Pause for one delay of `kind`. May throw ProgramEnd (hang-up meanwhile).
  virtual void delay(DelayKind kind) = 0;

  // The plain run: a console that shows lines of ASCII text instead of the
  // screen (a caller whose terminal takes no ANSI, a screen reader). Its
  // present() brings nothing to view; the program writes its lines with
  // write_text, bytes as they stand, "\r\n" ending each line.
  virtual bool shows_plain_lines() const { return false; }
  virtual void write_text(std::string_view text) { (void)text; }
};

// The console services use this backend from now on. Not owned.
void install_console_backend(ConsoleBackend* backend);
ConsoleBackend* installed_console_backend();
// How many times a backend has been installed: what the console services
// hold for one backend (the scan code of an extended key half handed out)
// is never handed to the next.
std::uint64_t console_backend_installations();
