#include <unistd.h>

#include <stdexcept>

#include "screen/console.h"
#include "line/caller_environment.h"
#include "session/run_limits.h"
#include "line/start_refusal.h"
#include "terminal/terminal_console.h"
#include "settings/host_settings.h"
#include "shell/main_loop.h"

int main() {
  // Settings that are wrong stop the run before its first screen, so that
  // no caller ever sees a screen they are not meant to; what is wrong is
  // the host's to read, not the caller's.
  try {
    install_run_settings(load_host_settings_from_environment());
  } catch (const SettingsError& error) {
    return refuse_bad_settings(error, STDOUT_FILENO);
  }
  RunLimits limits;
  limits.idle_ms = std::int64_t{run_settings().idle_seconds} * 1000;
  limits.idle_warning_ms = std::int64_t{run_settings().idle_warning_seconds} * 1000;
  // The time a BBS has left for its caller, which the door wrapper passes on.
  try {
    limits.time_ms = time_limit_ms_from_setting(environment("MORVEX_TIME_LIMIT_SECONDS"));
  } catch (const std::invalid_argument& error) {
    return refuse_to_start(error.what(), EXIT_BAD_SETUP);
  }
  return run_on_terminal(MAIN, limits, run_settings().refuse_non_ansi ? NonAnsi::refuse : NonAnsi::plain);
}
