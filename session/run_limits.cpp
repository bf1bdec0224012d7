#include "session/run_limits.h"

#include <algorithm>

namespace {

constexpr std::int64_t MS_PER_SECOND = 1000;

// The value as it may be shown in a log: it came from outside.
std::string shown(std::string_view value) {
  std::string out;
  for (char c : value.substr(0, 40)) out += c >= 0x20 && c < 0x7F ? c : '?';
  if (value.size() > 40) out += "...";
  return out;
}

}  // namespace

std::int64_t time_limit_ms_from_setting(std::string_view seconds) {
  if (seconds.empty()) return 0;
  std::int64_t value = 0;
  bool good = true;
  for (char c : seconds) {
    if (c < '0' || c > '9' || value > MAX_TIME_LIMIT_SECONDS) {
      good = false;
      break;
    }
    value = value * 10 + (c - '0');
  }
  if (!good || value < 1 || value > MAX_TIME_LIMIT_SECONDS)
    throw std::invalid_argument("MORVEX_TIME_LIMIT_SECONDS must be a whole number of seconds from 1 to " +
                                std::to_string(MAX_TIME_LIMIT_SECONDS) + ", not '" + shown(seconds) + "'");
  return value * MS_PER_SECOND;
}

LimitWatch::LimitWatch(RunLimits limits, std::int64_t start_ms) : limits_(limits) {
  if (limits_.time_ms > 0) time_end_ = start_ms + limits_.time_ms;
}

void LimitWatch::key_awaited(std::int64_t now_ms) {
  if (waiting_) return;
  waiting_ = true;
  idle_from_ = now_ms - idle_counted_;
}

KeyVerdict LimitWatch::key_came(std::int64_t now_ms, bool pressed) {
  const bool warned = shown_.has_value();
  if (!pressed) {
    if (warned) return KeyVerdict::dropped;
    // The program acts on it (with its bell); the caller is no nearer.
    if (waiting_) idle_counted_ = now_ms - idle_from_;
    waiting_ = false;
    return KeyVerdict::program;
  }
  waiting_ = false;
  idle_counted_ = 0;
  if (!warned) return KeyVerdict::program;
  if (std::optional<std::int64_t> at = time_warning_at(); at && now_ms >= *at) time_warning_taken_back_ = true;
  shown_.reset();
  return KeyVerdict::took_back;
}

std::optional<Limit> LimitWatch::reached(std::int64_t now_ms) const {
  if (time_end_ && now_ms >= *time_end_) return Limit::time;
  if (std::optional<std::int64_t> end = idle_end(); end && now_ms >= *end) return Limit::idle;
  return std::nullopt;
}

bool LimitWatch::update(std::int64_t now_ms) {
  std::optional<LimitWarning> due;
  std::int64_t due_end = 0;
  auto consider = [&](Limit limit, std::optional<std::int64_t> at, std::int64_t end) {
    if (!at || now_ms < *at || (due && end >= due_end)) return;
    // Whole seconds, rounded up: a wake-up a little late still says 60.
    due = LimitWarning{limit, (std::max<std::int64_t>(end - now_ms, 0) + MS_PER_SECOND - 1) / MS_PER_SECOND};
    due_end = end;
  };
  // The time limit first: of two that end together, it is the one no key
  // can put off.
  if (time_end_ && !time_warning_taken_back_) consider(Limit::time, time_warning_at(), *time_end_);
  if (std::optional<std::int64_t> end = idle_end()) consider(Limit::idle, idle_warning_at(), *end);
  if (!due) {
    shown_.reset();
    return false;
  }
  if (shown_ && shown_->limit == due->limit) return false;
  shown_ = due;
  return true;
}

std::optional<std::int64_t> LimitWatch::next_change(std::int64_t now_ms) const {
  std::optional<std::int64_t> next;
  auto consider = [&](std::optional<std::int64_t> at) {
    if (at && *at > now_ms && (!next || *at < *next)) next = at;
  };
  consider(idle_warning_at());
  consider(idle_end());
  if (!time_warning_taken_back_) consider(time_warning_at());
  consider(time_end_);
  return next;
}

std::optional<std::int64_t> LimitWatch::idle_end() const {
  if (!waiting_ || limits_.idle_ms <= 0) return std::nullopt;
  return idle_from_ + limits_.idle_ms;
}

std::optional<std::int64_t> LimitWatch::idle_warning_at() const {
  std::optional<std::int64_t> end = idle_end();
  if (!end || limits_.idle_warning_ms <= 0) return std::nullopt;
  return *end - std::min(limits_.idle_warning_ms, limits_.idle_ms);
}

std::optional<std::int64_t> LimitWatch::time_warning_at() const {
  if (!time_end_) return std::nullopt;
  return *time_end_ - std::min(TIME_WARNING_MS, limits_.time_ms);
}
