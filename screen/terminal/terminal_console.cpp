// The console on a real terminal: standard input and output, raw mode, the
// renderer for what is shown and the key decoder for what is typed, the
// signals that come from outside, and the terminal given back on every way
// out.
#include "screen/terminal/terminal_console.h"

#include <errno.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

#include "screen/console_backend.h"
#include "screen/delay_settings.h"
#include "screen/terminal/console_signals.h"
#include "screen/terminal/fd_output.h"
#include "screen/terminal/key_decoder.h"
#include "screen/terminal/monotonic_clock.h"
#include "screen/terminal/raw_mode.h"
#include "screen/terminal/renderer.h"
#include "screen/terminal/terminal_profile.h"
#include "screen/terminal/terminal_size.h"
#include "screen/text_memory.h"

namespace {

// The PC's Esc key, as the key decoder gives it.
constexpr KeyEvent ESC_KEY{false, 27};

std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

class TerminalConsole : public ConsoleBackend {
 public:
  TerminalConsole(int input_fd, int output_fd, const TerminalChoice& choice)
      : input_fd_(input_fd),
        output_fd_(output_fd),
        raw_mode_(input_fd),
        renderer_(choice.profile),
        decoder_({choice.utf8, choice.bbs_keys, raw_mode_.erase_character()}) {}

  ~TerminalConsole() override { finish(); }

  // ------------------------------------------------------------ session

  void start() {
    raw_mode_.enter();
    std::string out = renderer_.begin_session();
    arm_crash_restore();
    started_ = true;
    size_ = current_size();
    renderer_.resize(size_.columns, size_.rows);
    if (renderer_.fits_no_screen()) out += renderer_.notice(size_.columns, size_.rows);
    send(out);
  }

  // Sleeps out the pauses still due (the farewell's last frames may have
  // sent nothing), shows `last` (what the text memory holds at the end: the
  // farewell draws and places the cursor without waiting again), leaves it
  // on view with the cursor at the model's cursor, then gives the tty its
  // settings back. A terminating signal during those pauses cuts them short;
  // its status is returned. Never throws: it runs on the way out, whatever
  // the way.
  std::optional<int> finish(const TextScreen* last = nullptr) {
    if (!started_) return std::nullopt;
    std::optional<int> cut_short;
    if (!output_gone_ && !terminating_status_) {
      try {
        sleep_out_pauses();
      } catch (const ProgramEnd& end) {
        if (terminating_status_) cut_short = end.status;
      }
    }
    started_ = false;
    ConsoleSignals::disarm_crash_restore();
    if (!output_gone_) {
      std::string out;
      if (last != nullptr) renderer_.render(*last, true, out);
      out += renderer_.end_session();
      write_all(output_fd_, out);
    }
    raw_mode_.leave();
    return cut_short;
  }

  // ------------------------------------------------------------ ConsoleBackend

  void present(const TextScreen& screen, WaitKind kind) override {
    last_screen_ = screen;
    have_screen_ = true;
    cursor_visible_ = kind != WaitKind::delay;
    // A resize noted meanwhile redraws this screen, not the one before it.
    handle_signals();
    draw();
  }

  KeyEvent next_key() override {
    // Keys typed during the pauses are taken only after them, as if the
    // program had slept through each of them at once.
    sleep_out_pauses();
    delay_chain_.reset();  // a wait for a key breaks a run of delays
    for (;;) {
      handle_signals();
      decoder_.expire(monotonic_now_ms());
      while (std::optional<DecodedInput> input = decoder_.take()) {
        if (input->kind == DecodedInput::Kind::key) {
          if (refused_unseen(input->key)) continue;
          return input->key;
        }
        ring_bell();
      }
      ring_for_refused_keys();
      if (input_ended_) throw ProgramEnd{EXIT_INPUT_ENDED};
      std::optional<std::int64_t> timeout_ns;
      if (auto deadline_ms = decoder_.pending_deadline())
        timeout_ns = std::max<std::int64_t>(0, *deadline_ms * NS_PER_MS - monotonic_now_ns());
      wait_once(timeout_ns);
    }
  }

  void ring_bell() override { write_output("\a"); }

  // A pause until an absolute deadline. A delay that follows the previous
  // one at once (within a frame) starts where that one was due to end, not
  // where it did end, so that the 170 frames of a sweep take 170 frame
  // lengths however late each wake-up is.
  //
  // The pause is not slept here but when it matters: before the next bytes
  // are written, a key is awaited, or the run ends. A sweep frame that
  // changes nothing on view (a third of them) thus costs no wake-up; the
  // pauses add up to one deadline and are slept out in one go.
  void delay(DelayKind kind) override {
    handle_signals();
    std::int64_t length_ns = (kind == DelayKind::sweep_frame ? SWEEP_FRAME_MS : CLOSING_PAUSE_MS) * NS_PER_MS;
    std::int64_t deadline;
    if (pending_pause_) {
      deadline = *pending_pause_ + length_ns;  // nothing slept since the last delay
    } else {
      std::int64_t now = monotonic_now_ns();
      deadline = now + length_ns;
      if (delay_chain_ && now - *delay_chain_ <= SWEEP_FRAME_MS * NS_PER_MS) deadline = *delay_chain_ + length_ns;
    }
    pending_pause_ = deadline;
    delay_chain_ = deadline;
  }

 private:
  // ------------------------------------------------------------ waiting

  // Keys the decoder holds undelivered beyond which the console stops
  // reading: the rest waits in the tty, so memory stays bounded.
  static constexpr std::size_t READ_WHILE_QUEUED_BELOW = KeyDecoder::MAX_QUEUED / 2;

  // Sleeps out the pending pauses. Keys typed meanwhile are read into the
  // decoder's queue, in order, and wait there for the next key read; a
  // signal is acted on at once (and one that ends the run throws).
  void sleep_out_pauses() {
    while (pending_pause_) {
      handle_signals();
      std::int64_t left = *pending_pause_ - monotonic_now_ns();
      if (left <= 0 || wait_once(left)) pending_pause_.reset();
    }
  }

  // One wait on the signal pipe and the input, until something comes or
  // `timeout_ns` (none: no limit) passes. True when it passed.
  bool wait_once(std::optional<std::int64_t> timeout_ns) {
    pollfd fds[2] = {{signals_.wake_fd(), POLLIN, 0}, {input_fd_, POLLIN, 0}};
    bool reading = !input_ended_ && decoder_.queued() < READ_WHILE_QUEUED_BELOW;
    timespec timeout{};
    timespec* timeout_pointer = nullptr;
    if (timeout_ns) {
      timeout = {static_cast<time_t>(*timeout_ns / 1'000'000'000), static_cast<long>(*timeout_ns % 1'000'000'000)};
      timeout_pointer = &timeout;
    }
    int ready = ppoll(fds, reading ? 2 : 1, timeout_pointer, nullptr);
    if (ready == 0) return true;
    if (ready > 0 && reading && fds[1].revents != 0) read_input();
    return false;  // input, or a signal (EINTR or the pipe)
  }

  void read_input() {
    char buffer[4096];
    ssize_t got = read(input_fd_, buffer, sizeof buffer);
    if (got > 0) {
      decoder_.feed({buffer, static_cast<std::size_t>(got)}, monotonic_now_ms());
      return;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // 0 is the end of a pipe or a hung-up terminal; EIO and ENXIO a
    // terminal gone. What was typed before stays to be read; then the end.
    input_ended_ = true;
    decoder_.flush();
  }

  // ------------------------------------------------------------ signals

  void handle_signals() {
    PendingSignals pending = signals_.take();
    if (pending.terminate != 0) terminating_status_ = exit_status_for_signal(pending.terminate);
    if (terminating_status_) throw ProgramEnd{*terminating_status_};
    if (pending.suspend) suspend();
    if (pending.suspend || pending.resumed) resume();
    if (pending.resized) resized();
  }

  // SIGTSTP from outside (Ctrl-Z is a key in raw mode): the shell gets its
  // terminal back as it gave it while the program is stopped.
  void suspend() {
    if (!output_gone_) send(renderer_.end_session());
    raw_mode_.leave();
    ConsoleSignals::stop_now();
  }

  // After SIGCONT, whether or not this process stopped itself: whoever had
  // the terminal meanwhile may have changed its settings and what it shows.
  void resume() {
    raw_mode_.enter();
    send(renderer_.begin_session());
    resized();
  }

  // ------------------------------------------------------------ size

  // Drawn at once, pauses pending or not: what the terminal shows is gone.
  // The renderer decides whether the screen fits (a terminal of 24 rows
  // shows all but one blank row) or the notice stands instead.
  void resized() {
    ++redraws_;
    size_ = current_size();
    renderer_.resize(size_.columns, size_.rows);
    std::string out;
    if (have_screen_)
      renderer_.render(last_screen_, cursor_visible_, out);
    else if (renderer_.fits_no_screen())
      out = renderer_.notice(size_.columns, size_.rows);
    send(out);
  }

  // While the notice stands in for the screen, a key would act on what the
  // applicant cannot see: keys are refused, with one bell for all those
  // that came together. A lone Esc still goes through, as the way out: it
  // ends the run at the menu (and, elsewhere, leaves the essay without it
  // or a closing screen), so nobody is kept in a program they cannot see.
  bool refused_unseen(KeyEvent key) {
    if (!renderer_.showing_notice() || key == ESC_KEY) return false;
    refused_keys_ = true;
    return true;
  }
  void ring_for_refused_keys() {
    if (!refused_keys_) return;
    refused_keys_ = false;
    ring_bell();
  }

  TerminalSize current_size() const {
    if (isatty(output_fd_)) return query_terminal_size(output_fd_);
    if (raw_mode_.is_terminal()) return query_terminal_size(input_fd_);
    return {};  // a door on pipes: the caller's terminal is taken as 80x25
  }

  // ------------------------------------------------------------ output

  // A frame that sends nothing leaves the pending pauses pending.
  void draw() {
    if (!have_screen_) return;
    std::string out;
    renderer_.render(last_screen_, cursor_visible_, out);
    if (out.empty()) return;
    std::uint64_t redraws = redraws_;
    try {
      sleep_out_pauses();
    } catch (const ProgramEnd&) {
      // The run ends here, and the frame goes out all the same: the renderer
      // counts it as shown when it draws the last one.
      if (redraws == redraws_ && !output_gone_ && write_all(output_fd_, out) == WriteResult::hung_up)
        output_gone_ = true;
      throw;
    }
    // A resize or a resume meanwhile has drawn this screen in full already,
    // and `out` was worked out against what the terminal showed before.
    if (redraws != redraws_) return;
    send(out);
  }

  // Bytes in their turn: after the pauses before them.
  void write_output(std::string_view bytes) {
    sleep_out_pauses();
    send(bytes);
  }

  // Bytes now, whatever pauses are pending.
  void send(std::string_view bytes) {
    if (output_gone_) throw ProgramEnd{EXIT_INPUT_ENDED};
    if (write_all(output_fd_, bytes) == WriteResult::hung_up) {
      output_gone_ = true;
      throw ProgramEnd{EXIT_INPUT_ENDED};
    }
  }

  // What a crash must write to give the terminal back. It is worked out on a
  // copy of the renderer, so that the real one's idea of the terminal stays.
  void arm_crash_restore() {
    Renderer copy = renderer_;
    crash_restore_ = copy.end_session();
    ConsoleSignals::arm_crash_restore(input_fd_, raw_mode_.is_terminal() ? &raw_mode_.saved() : nullptr, output_fd_,
                                      crash_restore_);
  }

  int input_fd_;
  int output_fd_;
  ConsoleSignals signals_;
  RawMode raw_mode_;
  Renderer renderer_;
  KeyDecoder decoder_;
  bool started_ = false;
  bool input_ended_ = false;
  bool output_gone_ = false;
  std::optional<int> terminating_status_;
  TerminalSize size_;
  bool refused_keys_ = false;  // keys refused under the notice, not yet rung for
  TextScreen last_screen_{};
  bool have_screen_ = false;
  bool cursor_visible_ = true;
  std::optional<std::int64_t> delay_chain_;    // when the last delay was due to end
  std::optional<std::int64_t> pending_pause_;  // when the pauses not slept yet end
  std::uint64_t redraws_ = 0;                  // full redraws after a resize or resume
  std::string crash_restore_;
};

}  // namespace

int run_on_terminal(void (*program)()) {
  std::setlocale(LC_ALL, "");
  TerminalChoice choice =
      choose_terminal_profile(nl_langinfo(CODESET), environment("TERM"), environment("COLORTERM"));
  TerminalConsole console(STDIN_FILENO, STDOUT_FILENO, choice);
  int status = 0;
  try {
    console.start();
    install_console_backend(&console);
    program();
  } catch (const ProgramEnd& end) {
    status = end.status;
  }
  install_console_backend(nullptr);
  if (std::optional<int> cut_short = console.finish(&text_screen)) status = *cut_short;
  return status;
}
