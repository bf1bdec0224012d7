// The console on a real terminal, as one class read in three parts:
// terminal_console.cpp starts it (raw mode, the probe, the profile) and gives
// the terminal back; console_input.cpp is the input pump (the waits, the
// keys, the signals); console_output.cpp what goes out and the limits that
// ride on it. Only those three files and run_on_terminal see it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "line/console_signals.h"
#include "line/fd_output.h"
#include "line/monotonic_clock.h"
#include "line/raw_mode.h"
#include "line/telnet_line.h"
#include "line/terminal_size.h"
#include "screen/console_backend.h"
#include "screen/pc_vocabulary.h"
#include "screen/text_memory.h"
#include "session/run_limits.h"
#include "terminal/cursor_addressing.h"
#include "terminal/delay_settings.h"
#include "terminal/frame_schedule.h"
#include "terminal/key_decoder.h"
#include "terminal/renderer.h"
#include "terminal/terminal_profile.h"

// What the console must know of the caller before it starts.
struct CallerTerminal {
  Charset charset = Charset::utf8;
  std::string_view term;
  std::string_view colorterm;
  bool remote = false;  // the keys come over a network
  bool telnet = false;  // the line is the caller's telnet socket
  Placement placement = Placement::centred;
  TerminfoFacts terminfo;  // TERM's entry, on the caller's own terminal only
  // The plain run: lines of ASCII text as the program writes them, no
  // screen drawn, no escape sequence sent.
  bool plain = false;
};

// The keys the console itself acts on, as the key decoder gives them.
constexpr KeyEvent ESC_KEY{false, KEY_ESC};
constexpr KeyEvent CTRL_C{false, KEY_CTRL_C};

class TerminalConsole : public ConsoleBackend {
 public:
  TerminalConsole(int input_fd, int output_fd, const CallerTerminal& caller, const RunLimits& limits);
  ~TerminalConsole() override { finish(); }

  // Start-up and the way out (terminal_console.cpp).
  void start();
  std::optional<int> finish(const TextScreen* last = nullptr);

  // ConsoleBackend: the screen and the pauses go out (console_output.cpp),
  // the keys come in (console_input.cpp).
  void present(const TextScreen& screen, WaitKind kind) override;
  KeyEvent next_key() override;
  void ring_bell() override;
  void delay(DelayKind kind) override;
  bool shows_plain_lines() const override { return caller_.plain; }
  void write_text(std::string_view text) override { write_output(text); }

 private:
  // The probe and the crash's restore (terminal_console.cpp).
  Charset probe_charset();
  void arm_crash_restore();

  // Waiting, the keys and the signals (console_input.cpp).
  void sleep_out_pauses();
  bool wait_once(std::optional<std::int64_t> timeout_ns);
  void read_input();
  bool input_ready() const;
  [[noreturn]] void end_by_interrupt();
  void take_signals();
  void handle_signals();
  void suspend();
  void resume();

  // The limits, the size and the output (console_output.cpp).
  void watch_limits();
  TextScreen with_limit_line_if_any(const TextScreen& screen, bool cursor_visible) const;
  void render_into(std::string& out);
  int ms_until_limits_change() const;
  void redraw_now();
  void say_limit_warning();
  void resized();
  bool refused_unseen(KeyEvent key);
  TerminalSize current_size() const;
  void draw();
  void draw_held();
  void send_unsent();
  void write_output(std::string_view bytes);
  void send(std::string_view bytes);
  std::optional<int> send_last(std::string_view bytes);
  std::string_view on_the_line(std::string_view bytes, std::string& wire);

  int input_fd_;
  int output_fd_;
  CallerTerminal caller_;
  ConsoleSignals signals_;
  RawMode raw_mode_;
  RawMode screen_mode_;
  NonBlockingOutput nonblocking_output_;
  Renderer renderer_;
  KeyDecoder decoder_;
  std::optional<TelnetLine> telnet_;
  LimitWatch limits_;
  std::int64_t idle_ms_;
  std::optional<Limit> limit_reached_;  // it ended the run
  bool warning_changed_ = false;        // a warning came up, not drawn yet
  bool warning_bell_ = false;           // its bell, to go with the frame that shows it
  bool started_ = false;
  bool sized_ = false;  // start() has taken the screen's size
  bool input_ended_ = false;
  bool output_gone_ = false;
  std::optional<int> terminating_status_;
  PendingSignals news_;            // taken, not yet acted on
  bool interrupt_typed_ = false;   // Ctrl-C is among the bytes read
  bool bell_rung_ = false;         // in this burst of keys
  bool burst_over_ = false;        // the input taken last was the last of its burst
  bool more_input_waiting_ = false;  // when the input was read last
  TerminalSize size_;
  const TextScreen* last_screen_ = nullptr;  // the text memory, once presented
  bool cursor_visible_ = true;
  FrameSchedule schedule_{SWEEP_FRAME_MS * NS_PER_MS};
  std::string unsent_;  // rendered, held back with a late frame
  std::uint64_t redraws_ = 0;  // full redraws after a resize or resume
  std::string crash_restore_;
};
