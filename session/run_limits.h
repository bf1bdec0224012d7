// The run's two limits of time, when each is warned of and when it is
// reached. No clock of its own: the console says what time it is with every
// call, so that the rules are tried without waiting, as the key decoder's are.
//
// The idle limit counts only while the program waits for a key, and starts
// again from nothing with every key pressed. The time limit is what a BBS
// has left for the caller: the whole run, delays and all.
//
//     idle    key awaited          warning: bell, line      end: EXIT_IDLE
//             |--------------------|------------------------|
//                                  <---- idle_warning_ms --->
//             <------------------- idle_ms ----------------->
//
//     time    run starts              warning               end: EXIT_TIME_UP
//             |-----------------------|---------------------|
//                                     <- TIME_WARNING_MS --->
//
// A key pressed while a warning stands takes it back (every warning due
// then, so that one key is enough) and is not the program's: the caller
// pressed it to stay, not to answer. Input the terminal sends on its own
// (a report, a sequence that is no key) is no sign of a caller: it neither
// stops the idle limit counting nor takes a warning back.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct RunLimits {
  std::int64_t idle_ms = 0;          // no key this long while one is awaited ends the run; 0: never
  std::int64_t idle_warning_ms = 0;  // the warning comes this long before; 0: none
  std::int64_t time_ms = 0;          // the run ends this long after it started; 0: never
};

// A minute's warning, as BBS callers are used to; a shorter time limit is
// warned of at once.
constexpr std::int64_t TIME_WARNING_MS = 60'000;

// MORVEX_TIME_LIMIT_SECONDS as the door wrapper sets it from the BBS's drop
// file: a whole number of seconds from 1 up, or "" for none. Anything else
// throws std::invalid_argument, in words for the host's log.
constexpr std::int64_t MAX_TIME_LIMIT_SECONDS = 2'147'483'647;
std::int64_t time_limit_ms_from_setting(std::string_view seconds);

enum class Limit : std::uint8_t { idle, time };

// What became of a key the terminal gave while the program waited.
enum class KeyVerdict : std::uint8_t {
  program,    // the program's, as ever
  took_back,  // it took a warning back: nobody else sees it
  dropped,    // the terminal's own input while a warning stands: no answer either
};

// The warning on view, and the whole seconds left when it came up.
struct LimitWarning {
  Limit limit = Limit::idle;
  std::int64_t seconds_left = 0;
  friend bool operator==(const LimitWarning&, const LimitWarning&) = default;
};

class LimitWatch {
 public:
  explicit LimitWatch(RunLimits limits = {}, std::int64_t start_ms = 0);

  // Whether any limit is set: without one nothing here ever has news, and
  // the clock need not be read for it.
  bool any() const { return limits_.idle_ms > 0 || time_end_.has_value(); }

  // The program waits for a key from `now_ms` on (again, after a key that
  // took a warning back). Idempotent while it waits.
  void key_awaited(std::int64_t now_ms);
  // A key came at `now_ms`; `pressed` is false for the terminal's own input.
  KeyVerdict key_came(std::int64_t now_ms, bool pressed);

  // The limit reached by `now_ms`, the time limit first: the idle limit only
  // while a key is awaited.
  std::optional<Limit> reached(std::int64_t now_ms) const;
  // Puts up the warning due at `now_ms`, the one whose limit comes first.
  // True when a warning has come up or another has taken its place: the
  // bell rings for it.
  bool update(std::int64_t now_ms);
  const std::optional<LimitWarning>& warning() const { return shown_; }
  // The next moment after `now_ms` at which update() or reached() has news;
  // nothing when none is coming while things stay as they are.
  std::optional<std::int64_t> next_change(std::int64_t now_ms) const;

 private:
  std::optional<std::int64_t> idle_end() const;
  std::optional<std::int64_t> idle_warning_at() const;
  std::optional<std::int64_t> time_warning_at() const;

  RunLimits limits_;
  std::optional<std::int64_t> time_end_;
  bool waiting_ = false;
  std::int64_t idle_from_ = 0;     // while waiting: when the idle limit started counting
  std::int64_t idle_counted_ = 0;  // idle time counted in waits before, since the last key pressed
  bool time_warning_taken_back_ = false;
  std::optional<LimitWarning> shown_;
};
