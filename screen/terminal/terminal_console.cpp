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
    if (!size_.at_least_80x25()) {
      out += renderer_.notice(size_.columns, size_.rows);
      showing_notice_ = true;
    }
    write_output(out);
  }

  // Shows `last` (what the text memory holds at the end: the farewell
  // draws and places the cursor without waiting again), leaves it on view
  // with the cursor at the model's cursor, then gives the tty its settings
  // back. Never throws: it runs on the way out, whatever the way.
  void finish(const TextScreen* last = nullptr) {
    if (!started_) return;
    started_ = false;
    ConsoleSignals::disarm_crash_restore();
    if (!output_gone_) {
      std::string out;
      if (last != nullptr && !showing_notice_) renderer_.render(*last, true, out);
      out += renderer_.end_session();
      write_all(output_fd_, out);
    }
    raw_mode_.leave();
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
    delay_chain_.reset();  // a wait for a key breaks a run of delays
    for (;;) {
      handle_signals();
      decoder_.expire(monotonic_now_ms());
      while (std::optional<DecodedInput> input = decoder_.take()) {
        if (input->kind == DecodedInput::Kind::key) return input->key;
        ring_bell();
      }
      if (input_ended_) throw ProgramEnd{EXIT_INPUT_ENDED};
      std::optional<std::int64_t> deadline_ns;
      if (auto deadline_ms = decoder_.pending_deadline()) deadline_ns = *deadline_ms * NS_PER_MS;
      wait_once(deadline_ns);
    }
  }

  void ring_bell() override { write_output("\a"); }

  // Sleeps until an absolute deadline. A delay that follows the previous one
  // at once (within a frame) starts where that one was due to end, not where
  // it did end, so that the 170 frames of a sweep take 170 frame lengths
  // however late each wake-up is.
  void delay(DelayKind kind) override {
    std::int64_t length_ns = (kind == DelayKind::sweep_frame ? SWEEP_FRAME_MS : CLOSING_PAUSE_MS) * NS_PER_MS;
    std::int64_t now = monotonic_now_ns();
    std::int64_t deadline = now + length_ns;
    if (delay_chain_ && now - *delay_chain_ <= SWEEP_FRAME_MS * NS_PER_MS) deadline = *delay_chain_ + length_ns;
    while (true) {
      handle_signals();
      if (monotonic_now_ns() >= deadline) break;
      // Keys typed meanwhile are read into the decoder's queue, in order,
      // and wait there for the next key read.
      wait_once(deadline);
    }
    delay_chain_ = deadline;
  }

 private:
  // ------------------------------------------------------------ waiting

  // Keys the decoder holds undelivered beyond which the console stops
  // reading: the rest waits in the tty, so memory stays bounded.
  static constexpr std::size_t READ_WHILE_QUEUED_BELOW = KeyDecoder::MAX_QUEUED / 2;

  // One wait on the signal pipe and the input, until something comes or the
  // deadline (none: no limit) passes.
  void wait_once(std::optional<std::int64_t> deadline_ns) {
    pollfd fds[2] = {{signals_.wake_fd(), POLLIN, 0}, {input_fd_, POLLIN, 0}};
    bool reading = !input_ended_ && decoder_.queued() < READ_WHILE_QUEUED_BELOW;
    timespec timeout{};
    timespec* timeout_pointer = nullptr;
    if (deadline_ns) {
      std::int64_t left = std::max<std::int64_t>(0, *deadline_ns - monotonic_now_ns());
      timeout = {static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
      timeout_pointer = &timeout;
    }
    int ready = ppoll(fds, reading ? 2 : 1, timeout_pointer, nullptr);
    if (ready <= 0) return;  // the deadline, or a signal (EINTR)
    if (reading && fds[1].revents != 0) read_input();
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
    if (!output_gone_) write_output(renderer_.end_session());
    raw_mode_.leave();
    ConsoleSignals::stop_now();
  }

  // After SIGCONT, whether or not this process stopped itself: whoever had
  // the terminal meanwhile may have changed its settings and what it shows.
  void resume() {
    raw_mode_.enter();
    std::string out = renderer_.begin_session();
    write_output(out);
    resized();
  }

  void resized() {
    size_ = current_size();
    renderer_.invalidate();
    if (!size_.at_least_80x25()) {
      showing_notice_ = true;
      write_output(renderer_.notice(size_.columns, size_.rows));
      return;
    }
    showing_notice_ = false;
    draw();
  }

  TerminalSize current_size() const {
    if (isatty(output_fd_)) return query_terminal_size(output_fd_);
    if (raw_mode_.is_terminal()) return query_terminal_size(input_fd_);
    return {};  // a door on pipes: the caller's terminal is taken as 80x25
  }

  // ------------------------------------------------------------ output

  void draw() {
    if (!have_screen_ || showing_notice_) return;
    std::string out;
    renderer_.render(last_screen_, cursor_visible_, out);
    write_output(out);
  }

  void write_output(std::string_view bytes) {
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
  bool showing_notice_ = false;
  TextScreen last_screen_{};
  bool have_screen_ = false;
  bool cursor_visible_ = true;
  std::optional<std::int64_t> delay_chain_;  // when the last delay was due to end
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
  console.finish(&text_screen);
  return status;
}
