// The console's input pump: the waits on the caller's line, the keys read
// into the decoder and taken from it, and the signals acted on meanwhile.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "terminal/terminal_console_class.h"

namespace {

// Keys the decoder holds undelivered beyond which the console stops
// reading: the rest waits in the tty, so memory stays bounded.
constexpr std::size_t READ_WHILE_QUEUED_BELOW = KeyDecoder::MAX_QUEUED / 2;

// A wait this short leaves the signal pipe out of its poll: a signal that
// comes during the poll ends it all the same (EINTR), and one that comes
// in the moment before it is acted on when the wait ends, at most this
// much later. The sweep's frames wait so, hundreds of times a run, and a
// poll of one descriptor costs the host less than one of two.
constexpr std::int64_t SHORT_WAIT_NS = 4 * SWEEP_FRAME_MS * NS_PER_MS;

}  // namespace

KeyEvent TerminalConsole::next_key() {
  // Keys typed during the pauses are taken only after them, as if the
  // program had slept through each of them at once.
  draw_held();
  sleep_out_pauses();
  schedule_.key_awaited();  // a wait for a key breaks a run of delays
  for (;;) {
    handle_signals();
    decoder_.expire(monotonic_now_ms());
    while (std::optional<DecodedInput> input = decoder_.take()) {
      // The input after the last of a burst is a new burst, which may ring
      // the bell again. Where a burst ends is known when it is read, not
      // when the program comes back for more: by then the caller may have
      // seen the answer to it and typed on.
      if (std::exchange(burst_over_, false)) bell_rung_ = false;
      burst_over_ = decoder_.queued() == 0 && !more_input_waiting_;
      if (input->kind == DecodedInput::Kind::bell) {
        ring_bell();
        continue;
      }
      if (input->key == CTRL_C) end_by_interrupt();
      // A sequence that is no key is as likely the terminal's own report
      // as anything the caller pressed.
      bool pressed = !(input->key.extended && input->key.code == UNKNOWN_SCAN_CODE);
      KeyVerdict verdict = limits_.key_came(monotonic_now_ms(), pressed);
      if (verdict == KeyVerdict::took_back) redraw_now();
      if (verdict != KeyVerdict::program) continue;
      if (refused_unseen(input->key)) continue;
      return input->key;
    }
    if (input_ended_) throw ProgramEnd{EXIT_INPUT_ENDED};
    limits_.key_awaited(monotonic_now_ms());
    watch_limits();
    if (std::exchange(warning_changed_, false)) redraw_now();
    // The poll's timeout carries the next deadline: the rest of an escape
    // sequence, a warning or the end of a limit.
    std::optional<std::int64_t> deadline_ms = decoder_.pending_deadline();
    if (std::optional<std::int64_t> change = limits_.next_change(monotonic_now_ms()))
      deadline_ms = deadline_ms ? std::min(*deadline_ms, *change) : *change;
    std::optional<std::int64_t> timeout_ns;
    if (deadline_ms) timeout_ns = std::max<std::int64_t>(0, *deadline_ms * NS_PER_MS - monotonic_now_ns());
    wait_once(timeout_ns);
  }
}

// ------------------------------------------------------------ waiting

// Sleeps out the pending pauses. Keys typed meanwhile are read into the
// decoder's queue, in order, and wait there for the next key read; a
// signal is acted on at once (and one that ends the run throws).
void TerminalConsole::sleep_out_pauses() {
  while (std::optional<std::int64_t> pending = schedule_.pending()) {
    handle_signals();
    if (interrupt_typed_) end_by_interrupt();
    // The time limit runs through the pauses too; a warning due meanwhile
    // comes with the next frame.
    watch_limits();
    std::int64_t now = monotonic_now_ns();
    std::int64_t left = *pending - now;
    if (std::optional<std::int64_t> change = limits_.next_change(now / NS_PER_MS)) {
      std::int64_t until_change = *change * NS_PER_MS - now;
      if (until_change < left) {
        wait_once(std::max<std::int64_t>(until_change, 0));
        continue;
      }
    }
    if (left <= 0 || wait_once(left)) schedule_.slept();
  }
}

// One wait on the signal pipe and the input, until something comes or
// `timeout_ns` (none: no limit) passes. True when it passed.
bool TerminalConsole::wait_once(std::optional<std::int64_t> timeout_ns) {
  pollfd fds[2] = {{signals_.wake_fd(), POLLIN, 0}, {input_fd_, POLLIN, 0}};
  bool reading = !input_ended_ && decoder_.queued() < READ_WHILE_QUEUED_BELOW;
  timespec timeout{};
  timespec* timeout_pointer = nullptr;
  if (timeout_ns) {
    timeout = {static_cast<time_t>(*timeout_ns / 1'000'000'000), static_cast<long>(*timeout_ns % 1'000'000'000)};
    timeout_pointer = &timeout;
  }
  bool short_wait = timeout_ns && *timeout_ns <= SHORT_WAIT_NS;
  pollfd* first = short_wait && reading ? &fds[1] : &fds[0];
  int ready = ppoll(first, reading && !short_wait ? 2 : 1, timeout_pointer, nullptr);
  if (ready == 0) return true;
  if (ready > 0 && reading && fds[1].revents != 0) read_input();
  return false;  // input, or a signal (EINTR or the pipe)
}

void TerminalConsole::read_input() {
  char buffer[4096];
  ssize_t got = read(input_fd_, buffer, sizeof buffer);
  if (got > 0) {
    std::string_view bytes(buffer, static_cast<std::size_t>(got));
    std::string typed;
    if (telnet_) {
      telnet_->receive(bytes, typed);
      bytes = typed;
      // A size that comes during the probe is taken when the profile is
      // chosen; redrawn now, it would be drawn in the wrong one.
      if (telnet_->take_window_change() && sized_) news_.resized = true;
      if (telnet_->answers_due()) send({});
    }
    if (bytes.find(static_cast<char>(CTRL_C.code)) != std::string_view::npos) interrupt_typed_ = true;
    decoder_.feed(bytes, monotonic_now_ms());
    // More already waiting carries this burst on.
    more_input_waiting_ = input_ready();
    if (!telnet_ || !telnet_->dropped()) return;
  }
  if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
  // 0 is the end of a pipe or a hung-up terminal; EIO and ENXIO a
  // terminal gone; a telnet line dropped ends as they do. What was typed
  // before stays to be read; then the end.
  input_ended_ = true;
  decoder_.flush();
}

bool TerminalConsole::input_ready() const {
  pollfd fds{input_fd_, POLLIN, 0};
  return poll(&fds, 1, 0) > 0;
}

// ------------------------------------------------------------ signals

// Ctrl-C is the key every terminal user knows to end a program: it ends
// the run as SIGINT does.
void TerminalConsole::end_by_interrupt() {
  terminating_status_ = exit_status_for_signal(SIGINT);
  throw ProgramEnd{*terminating_status_};
}

// Takes what came: a signal that ends the run ends it now; the news is
// kept until it is acted on. A write woken by a signal calls this alone,
// since the news would draw frames of its own in the middle of one.
void TerminalConsole::take_signals() {
  PendingSignals pending = signals_.take();
  if (pending.terminate != 0) terminating_status_ = exit_status_for_signal(pending.terminate);
  news_.suspend |= pending.suspend;
  news_.resumed |= pending.resumed;
  news_.resized |= pending.resized;
  if (terminating_status_) throw ProgramEnd{*terminating_status_};
}

void TerminalConsole::handle_signals() {
  take_signals();
  PendingSignals pending = std::exchange(news_, {});
  if (pending.suspend) suspend();
  if (pending.suspend || pending.resumed) resume();
  if (pending.resized) resized();
}

// SIGTSTP from outside (Ctrl-Z is a key in raw mode): the shell gets its
// terminal back as it gave it while the program is stopped.
void TerminalConsole::suspend() {
  if (!output_gone_ && !caller_.plain) send(std::exchange(unsent_, {}) + renderer_.end_session());
  raw_mode_.leave();
  screen_mode_.leave();
  nonblocking_output_.leave();
  std::int64_t stopped = monotonic_now_ns();
  ConsoleSignals::stop_now();
  schedule_.stopped_for(monotonic_now_ns() - stopped);
}

// After SIGCONT, whether or not this process stopped itself: whoever had
// the terminal meanwhile may have changed its settings and what it shows.
void TerminalConsole::resume() {
  nonblocking_output_.enter();
  raw_mode_.enter();
  screen_mode_.enter();
  if (caller_.plain) return;  // lines need no set-up, and a size changes none
  send(renderer_.begin_session());
  resized();
}
