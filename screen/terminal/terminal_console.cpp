// The console on a real terminal: standard input and output, raw mode, the
// renderer for what is shown and the key decoder for what is typed, the
// signals that come from outside, and the terminal given back on every way
// out.
#include "screen/terminal/terminal_console.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "screen/console_backend.h"
#include "screen/delay_settings.h"
#include "screen/pc_vocabulary.h"
#include "screen/terminal/caller_environment.h"
#include "screen/terminal/caller_line.h"
#include "screen/terminal/console_signals.h"
#include "screen/terminal/cursor_addressing.h"
#include "screen/terminal/fd_output.h"
#include "screen/terminal/frame_schedule.h"
#include "screen/terminal/key_decoder.h"
#include "screen/terminal/limit_line.h"
#include "screen/terminal/monotonic_clock.h"
#include "screen/terminal/raw_mode.h"
#include "screen/terminal/renderer.h"
#include "screen/terminal/run_limits.h"
#include "screen/terminal/run_mode.h"
#include "screen/terminal/standard_descriptors.h"
#include "screen/terminal/telnet_line.h"
#include "screen/terminal/terminal_profile.h"
#include "screen/terminal/terminal_size.h"
#include "screen/text_memory.h"

namespace {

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
  TerminalConsole(int input_fd, int output_fd, const CallerTerminal& caller, const RunLimits& limits)
      : input_fd_(input_fd),
        output_fd_(output_fd),
        caller_(caller),
        raw_mode_(input_fd),
        // On the keys' own terminal raw mode has turned output processing
        // off already; a second set of settings there would undo raw mode.
        screen_mode_(same_terminal(input_fd, output_fd) ? -1 : output_fd, RawMode::Use::screen_only),
        nonblocking_output_(output_fd),
        renderer_(TerminalProfile{}),
        decoder_({caller.charset != Charset::cp437, raw_mode_.erase_character(),
                  caller.remote ? REMOTE_ESCAPE_TIMEOUT_MS : LOCAL_ESCAPE_TIMEOUT_MS}),
        limits_(limits, monotonic_now_ms()),
        idle_ms_(limits.idle_ms) {
    if (caller.telnet) telnet_.emplace();
  }

  ~TerminalConsole() override { finish(); }

  // ------------------------------------------------------------ session

  void start() {
    raw_mode_.enter();
    screen_mode_.enter();
    started_ = true;
    arm_crash_restore();
    if (telnet_) telnet_->open();  // goes out with the first bytes
    if (caller_.plain) {
      // No probe: its question is an escape sequence. Keys from a terminal
      // that said nothing are taken as they are from a pipe.
      decoder_.set_utf8((caller_.charset == Charset::ask_terminal ? charset_from_probe(0) : caller_.charset) ==
                        Charset::utf8);
      return;
    }
    Charset charset = caller_.charset == Charset::ask_terminal ? probe_charset() : caller_.charset;
    TerminalChoice choice =
        choose_terminal_profile(charset == Charset::utf8, isatty(output_fd_) == 1, caller_.term, caller_.colorterm,
                                caller_.terminfo.erase_takes_background, caller_.terminfo.colours);
    renderer_ = Renderer(choice.profile, caller_.placement);
    decoder_.set_utf8(choice.utf8);
    std::string out = renderer_.begin_session();
    arm_crash_restore();
    size_ = current_size();
    renderer_.resize(size_.columns, size_.rows);
    sized_ = true;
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
    if (!output_gone_ && !terminating_status_ && !limit_reached_) {
      try {
        sleep_out_pauses();
      } catch (const ProgramEnd& end) {
        if (terminating_status_) cut_short = end.status;
      }
    }
    started_ = false;
    ConsoleSignals::disarm_crash_restore();
    if (!output_gone_) {
      std::string out = std::exchange(unsent_, {});
      if (caller_.plain) {
        if (limit_reached_) out += "\r\n" + limit_end_text(*limit_reached_, idle_ms_) + "\r\n";
      } else {
        // A warning still up when the run ends otherwise has nothing left to warn of.
        if (last != nullptr && !terminating_status_)
          renderer_.render(limit_reached_ ? with_limit_line_if_any(*last, true) : *last, true, out);
        out += renderer_.end_session();
      }
      if (std::optional<int> status = send_last(out)) cut_short = status;
    }
    raw_mode_.leave();
    nonblocking_output_.leave();
    screen_mode_.leave();
    return cut_short;
  }

  // ------------------------------------------------------------ ConsoleBackend

  void present(const TextScreen& screen, WaitKind kind) override {
    last_screen_ = &screen;
    cursor_visible_ = kind != WaitKind::delay;
    // A resize noted meanwhile redraws this screen, not the one before it.
    handle_signals();
    watch_limits();
    if (caller_.plain) return;  // the program writes its lines itself
    if (schedule_.presented(monotonic_now_ns())) draw();
  }

  KeyEvent next_key() override {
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

  // Once in a burst of keys: a paste that overflows a field rings once, not
  // once for every character that did not fit.
  void ring_bell() override {
    if (bell_rung_) return;
    bell_rung_ = true;
    write_output("\a");
  }

  // A pause until an absolute deadline, chained to the delays before it
  // (frame_schedule.h): a sweep takes 170 frame lengths however late each
  // wake-up is, and a frame whose time has passed before it could be drawn
  // is not sent.
  //
  // The pause is not slept here but when it matters: before the next bytes
  // are written, a key is awaited, or the run ends. A sweep frame that
  // changes nothing on view (a third of them) thus costs no wake-up; the
  // pauses add up to one deadline and are slept out in one go.
  void delay(DelayKind kind) override {
    handle_signals();
    if (caller_.plain) return;  // nothing is animated, nothing waits
    std::int64_t length_ns = (kind == DelayKind::sweep_frame ? SWEEP_FRAME_MS : CLOSING_PAUSE_MS) * NS_PER_MS;
    if (schedule_.delayed(length_ns, monotonic_now_ns())) draw_held();
  }

  bool shows_plain_lines() const override { return caller_.plain; }
  void write_text(std::string_view text) override { write_output(text); }

 private:
  // ------------------------------------------------------------ waiting

  // Keys the decoder holds undelivered beyond which the console stops
  // reading: the rest waits in the tty, so memory stays bounded.
  static constexpr std::size_t READ_WHILE_QUEUED_BELOW = KeyDecoder::MAX_QUEUED / 2;

  // Sleeps out the pending pauses. Keys typed meanwhile are read into the
  // decoder's queue, in order, and wait there for the next key read; a
  // signal is acted on at once (and one that ends the run throws).
  void sleep_out_pauses() {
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

  // A wait this short leaves the signal pipe out of its poll: a signal that
  // comes during the poll ends it all the same (EINTR), and one that comes
  // in the moment before it is acted on when the wait ends, at most this
  // much later. The sweep's frames wait so, hundreds of times a run, and a
  // poll of one descriptor costs the host less than one of two.
  static constexpr std::int64_t SHORT_WAIT_NS = 4 * SWEEP_FRAME_MS * NS_PER_MS;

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
    bool short_wait = timeout_ns && *timeout_ns <= SHORT_WAIT_NS;
    pollfd* first = short_wait && reading ? &fds[1] : &fds[0];
    int ready = ppoll(first, reading && !short_wait ? 2 : 1, timeout_pointer, nullptr);
    if (ready == 0) return true;
    if (ready > 0 && reading && fds[1].revents != 0) read_input();
    return false;  // input, or a signal (EINTR or the pipe)
  }

  void read_input() {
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

  bool input_ready() const {
    pollfd fds{input_fd_, POLLIN, 0};
    return poll(&fds, 1, 0) > 0;
  }

  // ------------------------------------------------------------ the probe

  // Asks the terminal whether it speaks UTF-8: one two-byte UTF-8 character
  // at the home position, then where the cursor went. Keys typed meanwhile
  // wait in the decoder for the program; the report, whenever it comes, is
  // taken out of them. The clear of the first frame erases the character.
  Charset probe_charset() {
    struct stat input{};
    bool can_answer = raw_mode_.is_terminal() ||
                      (fstat(input_fd_, &input) == 0 && S_ISSOCK(input.st_mode));
    if (!can_answer) return charset_from_probe(0);  // keys from a pipe or a file
    decoder_.await_cursor_report();
    send("\x1b[H\xc3\xa9\x1b[6n");
    std::int64_t deadline = monotonic_now_ns() + PROBE_TIMEOUT_MS * NS_PER_MS;
    for (;;) {
      handle_signals();
      if (std::optional<CursorReport> report = decoder_.cursor_report()) return charset_from_probe(report->column);
      std::int64_t left = deadline - monotonic_now_ns();
      if (input_ended_ || left <= 0) return charset_from_probe(0);
      wait_once(left);
    }
  }

  // ------------------------------------------------------------ limits

  // Ends the run at a limit reached, as a hang-up would (every answer is on
  // disk, an essay being written is saved); puts up a warning that is due.
  void watch_limits() {
    if (!limits_.any()) return;
    std::int64_t now = monotonic_now_ms();
    if (std::optional<Limit> reached = limits_.reached(now)) {
      limit_reached_ = reached;
      throw ProgramEnd{*reached == Limit::idle ? EXIT_IDLE : EXIT_TIME_UP};
    }
    if (limits_.update(now)) {
      warning_changed_ = true;
      warning_bell_ = true;
    }
  }

  // What the terminal is to show of `screen`: it, with the line of a limit
  // over it while a warning stands or once a limit has ended the run.
  TextScreen with_limit_line_if_any(const TextScreen& screen, bool cursor_visible) const {
    std::string text;
    if (limit_reached_) {
      text = limit_end_text(*limit_reached_, idle_ms_);
    } else if (const std::optional<LimitWarning>& warning = limits_.warning()) {
      text = limit_warning_text(*warning);
    } else {
      return screen;
    }
    int cursor_row = cursor_visible ? screen.cursor.y : RowMap::NONE;
    return with_limit_line(screen, text, cursor_row, size_.rows, CellLooks(renderer_.profile().glyphs));
  }

  // The screen presented last, as the terminal is to show it; the bell of a
  // warning just put up goes with the frame that shows it.
  void render_into(std::string& out) {
    if (limits_.warning() || limit_reached_) {
      renderer_.render(with_limit_line_if_any(*last_screen_, cursor_visible_), cursor_visible_, out);
    } else {
      renderer_.render(*last_screen_, cursor_visible_, out);
    }
    if (std::exchange(warning_bell_, false)) out += '\a';
  }

  // How long a wait may be before the limits have news; -1: for ever.
  int ms_until_limits_change() const {
    std::int64_t now = monotonic_now_ms();
    std::optional<std::int64_t> change = limits_.next_change(now);
    if (!change) return -1;
    return static_cast<int>(std::min<std::int64_t>(*change - now, 1'000'000'000));
  }

  // A warning put up or taken back while a key is awaited, shown at once.
  void redraw_now() {
    if (caller_.plain) {
      say_limit_warning();
      return;
    }
    if (last_screen_ == nullptr) return;
    draw_held();
    render_into(unsent_);
    send_unsent();
  }

  // The plain run's warning: a line of its own, with the bell, when it comes
  // up; a key that takes it back needs no word.
  void say_limit_warning() {
    if (!std::exchange(warning_bell_, false)) return;
    if (const std::optional<LimitWarning>& warning = limits_.warning())
      send("\r\n" + limit_warning_text(*warning) + "\r\n\a");
  }

  // ------------------------------------------------------------ signals

  // Ctrl-C is the key every terminal user knows to end a program: it ends
  // the run as SIGINT does.
  [[noreturn]] void end_by_interrupt() {
    terminating_status_ = exit_status_for_signal(SIGINT);
    throw ProgramEnd{*terminating_status_};
  }

  // Takes what came: a signal that ends the run ends it now; the news is
  // kept until it is acted on. A write woken by a signal calls this alone,
  // since the news would draw frames of its own in the middle of one.
  void take_signals() {
    PendingSignals pending = signals_.take();
    if (pending.terminate != 0) terminating_status_ = exit_status_for_signal(pending.terminate);
    news_.suspend |= pending.suspend;
    news_.resumed |= pending.resumed;
    news_.resized |= pending.resized;
    if (terminating_status_) throw ProgramEnd{*terminating_status_};
  }

  void handle_signals() {
    take_signals();
    PendingSignals pending = std::exchange(news_, {});
    if (pending.suspend) suspend();
    if (pending.suspend || pending.resumed) resume();
    if (pending.resized) resized();
  }

  // SIGTSTP from outside (Ctrl-Z is a key in raw mode): the shell gets its
  // terminal back as it gave it while the program is stopped.
  void suspend() {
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
  void resume() {
    nonblocking_output_.enter();
    raw_mode_.enter();
    screen_mode_.enter();
    if (caller_.plain) return;  // lines need no set-up, and a size changes none
    send(renderer_.begin_session());
    resized();
  }

  // ------------------------------------------------------------ size

  // Drawn at once, pauses pending or not: what the terminal shows is gone.
  // The renderer decides whether the screen fits (a terminal of 24 rows
  // shows all but one blank row) or the notice stands instead.
  void resized() {
    if (caller_.plain) return;
    ++redraws_;
    size_ = current_size();
    renderer_.resize(size_.columns, size_.rows);
    std::string out;
    if (last_screen_ != nullptr)
      render_into(out);
    else if (renderer_.fits_no_screen())
      out = renderer_.notice(size_.columns, size_.rows);
    schedule_.drawn();
    unsent_.clear();  // worked out against what the terminal showed before
    send(out);
  }

  // While the notice stands in for the screen, a key would act on what the
  // applicant cannot see: keys are refused, with the bell (once for all
  // those that came together). A lone Esc still goes through, as the way
  // out: it ends the run at the menu (and, elsewhere, leaves the essay
  // without it or a closing screen), so nobody is kept in a program they
  // cannot see.
  bool refused_unseen(KeyEvent key) {
    if (caller_.plain || !renderer_.showing_notice() || key == ESC_KEY) return false;
    ring_bell();
    return true;
  }

  TerminalSize current_size() const {
    if (telnet_) return telnet_->window().value_or(TerminalSize{});
    if (isatty(output_fd_)) return query_terminal_size(output_fd_);
    if (raw_mode_.is_terminal()) return query_terminal_size(input_fd_);
    return {};  // a door on pipes: the caller's terminal is taken as 80x25
  }

  // ------------------------------------------------------------ output

  // A frame that sends nothing leaves the pending pauses pending.
  void draw() {
    if (last_screen_ == nullptr) return;
    render_into(unsent_);
    if (unsent_.empty()) return;
    std::optional<std::int64_t> due = schedule_.pending();
    std::uint64_t redraws = redraws_;
    try {
      sleep_out_pauses();
    } catch (const ProgramEnd&) {
      // The run ends here, and the frame goes out all the same: the renderer
      // counts it as shown when it draws the last one.
      if (redraws == redraws_ && !output_gone_) {
        std::string wire;
        std::string_view rest = on_the_line(unsent_, wire);
        if (write_now(output_fd_, rest) == WriteResult::hung_up) output_gone_ = true;
      }
      unsent_.clear();
      throw;
    }
    // A resize or a resume meanwhile has drawn this screen in full already
    // (and dropped these bytes, worked out against what it showed before).
    if (redraws != redraws_) return;
    // Woken so late that the next frame is due as well: this one would not
    // be seen. Its bytes wait to go out in one write with the latest state.
    if (due && schedule_.overslept(*due, monotonic_now_ns())) return;
    send_unsent();
  }

  // A frame held back because it came late (frame_schedule.h), drawn now:
  // its deadline has passed already.
  void draw_held() {
    if (!schedule_.holding()) return;
    schedule_.drawn();
    if (last_screen_ != nullptr) render_into(unsent_);
    send_unsent();
  }

  // The bytes the renderer has counted as sent, in one write. The buffer
  // stays for the next frame's: a frame costs no allocation.
  void send_unsent() {
    if (unsent_.empty()) return;
    try {
      send(unsent_);
    } catch (const ProgramEnd&) {
      unsent_.clear();
      throw;
    }
    unsent_.clear();
  }

  // Bytes in their turn: after the screen they follow and the pauses before
  // them.
  void write_output(std::string_view bytes) {
    draw_held();
    sleep_out_pauses();
    send(bytes);
  }

  // Bytes now, whatever pauses are pending. While the terminal takes no
  // more, a signal that ends the run still ends it.
  void send(std::string_view bytes) {
    if (output_gone_) throw ProgramEnd{EXIT_INPUT_ENDED};
    std::string wire;
    bytes = on_the_line(bytes, wire);
    for (;;) {
      WriteResult result = write_all(output_fd_, bytes, signals_.wake_fd(), ms_until_limits_change());
      if (result == WriteResult::written) return;
      if (result == WriteResult::hung_up) {
        output_gone_ = true;
        throw ProgramEnd{EXIT_INPUT_ENDED};
      }
      take_signals();
      // The time limit holds for a caller who has stopped reading too.
      watch_limits();
    }
  }

  // The run's last bytes. Once a signal is ending the run they go out as far
  // as the terminal takes them at once; a terminal that has stopped reading
  // must not keep the process. Returns the status of a signal that came
  // while they were waiting.
  std::optional<int> send_last(std::string_view bytes) {
    std::string wire;
    bytes = on_the_line(bytes, wire);
    for (;;) {
      // So do they when a limit has ended it: the caller may be long gone.
      WriteResult result = terminating_status_ || limit_reached_ ? write_now(output_fd_, bytes)
                                                                 : write_all(output_fd_, bytes, signals_.wake_fd());
      if (result != WriteResult::woken) return std::nullopt;
      try {
        take_signals();
      } catch (const ProgramEnd& end) {
        return end.status;
      }
    }
  }

  // The bytes as they go down the caller's line: on a telnet socket after
  // the answers due, with every 0xFF doubled (code page 437's non-breaking
  // space is telnet's IAC). `wire` holds them then.
  std::string_view on_the_line(std::string_view bytes, std::string& wire) {
    if (!telnet_) return bytes;
    wire = telnet_->encode(bytes);
    return wire;
  }

  // What a crash must write to give the terminal back. It is worked out on a
  // copy of the renderer, so that the real one's idea of the terminal stays.
  void arm_crash_restore() {
    Renderer copy = renderer_;
    crash_restore_ = caller_.plain ? std::string() : copy.end_session();
    CrashRestore restore;
    if (raw_mode_.is_terminal()) restore.ttys[0] = {input_fd_, raw_mode_.saved()};
    if (screen_mode_.is_terminal()) restore.ttys[1] = {output_fd_, screen_mode_.saved()};
    restore.output_fd = output_fd_;
    restore.output_flags = nonblocking_output_.saved_flags();
    ConsoleSignals::arm_crash_restore(restore, crash_restore_);
  }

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

}  // namespace

int run_on_terminal(void (*program)(), const RunLimits& limits, NonAnsi non_ansi, std::optional<CallerLine> given_line) {
  note_run_mode(std::nullopt);
  // The host's set-up, checked before anything reaches the caller.
  CallerLine line;
  std::optional<Charset> forced_charset;
  bool plain_requested = false;
  try {
    line = given_line ? *given_line : caller_line_from_environment();
    forced_charset = charset_from_setting(environment("MORVEX_CHARSET"));
    plain_requested = plain_run_requested(environment("MORVEX_MODE"));
  } catch (const std::exception& error) {
    fill_closed_standard_descriptors();
    std::fprintf(stderr, "morvex-apply: %s\n", error.what());
    return EXIT_BAD_SETUP;
  }
  if (!line.standard_io()) {
    fill_closed_standard_descriptors();
  } else if (std::optional<int> status = check_standard_descriptors()) {
    return *status;
  }
  CallerTerminal caller;
  caller.term = environment("TERM");
  caller.colorterm = environment("COLORTERM");
  // A screen recorder or a script that reads the screen from the corner
  // may want it there.
  if (environment("MORVEX_PLACE") == "top-left") caller.placement = Placement::top_left;
  // Why the caller's terminal is taken to know no ANSI, if it is. The BBS
  // knows its caller's terminal: one of plain text would show the screen as
  // garbage. A door's pipes carry no TERM worth believing (nor does a BBS
  // that hands the door its socket); a terminal that says it cannot place
  // the cursor would show only garbage too.
  if (line.standard_io() && isatty(STDOUT_FILENO) == 1) caller.terminfo = terminfo_facts(caller.term);
  std::string no_ansi;
  if (!line.ansi) {
    no_ansi = "the drop file says the caller's terminal takes no ANSI";
  } else if (caller.terminfo.addressing == CursorAddressing::no) {
    std::string shown;  // TERM came from outside: no control bytes of it go out
    for (char c : caller.term.substr(0, 64)) shown += c >= 0x20 && c < 0x7F ? c : '?';
    no_ansi = "this program needs a full-screen ANSI terminal (TERM=" + shown + " cannot place the cursor)";
  }
  // Such a caller gets the plain run, unless the host turns them away.
  if (!no_ansi.empty() && non_ansi == NonAnsi::refuse && !plain_requested)
    return refuse_plain_terminal(line, no_ansi);
  caller.plain = plain_requested || !no_ansi.empty();
  note_run_mode(caller.plain ? RunMode::plain : RunMode::full_screen);
  // The locale is loaded either way.
  Charset from_locale = charset_of_locale();
  caller.charset = forced_charset.value_or(from_locale);
  caller.remote = caller_is_remote(line.input_fd);
  caller.telnet = line.telnet;
  TerminalConsole console(line.input_fd, line.output_fd, caller, limits);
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
