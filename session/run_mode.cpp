#include "session/run_mode.h"

#include <stdexcept>
#include <string>

namespace {

std::optional<RunMode> chosen;

}  // namespace

bool plain_run_requested(std::string_view value) {
  if (value.empty() || value == "auto") return false;
  if (value == "plain") return true;
  std::string shown;  // it came from outside: no control bytes of it go out
  for (char c : value.substr(0, 40)) shown += c >= 0x20 && c < 0x7F ? c : '?';
  throw std::invalid_argument("MORVEX_MODE must be plain or auto, not '" + shown + "'");
}

std::optional<RunMode> chosen_run_mode() { return chosen; }
void note_run_mode(std::optional<RunMode> mode) { chosen = mode; }

std::string_view run_mode_name(RunMode mode) { return mode == RunMode::plain ? "plain" : "full-screen"; }
