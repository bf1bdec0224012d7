#include "screen/terminal/start_refusal.h"
#include "screen/terminal/terminal_console.h"
#include "settings/host_settings.h"
#include "shell/main_loop.h"

int main() {
  // Settings that are wrong stop the run before its first screen, so that
  // no caller ever sees a screen they are not meant to.
  try {
    install_run_settings(load_host_settings_from_environment());
  } catch (const SettingsError& error) {
    return refuse_to_start(error.what(), EXIT_BAD_SETTINGS);
  }
  return run_on_terminal(MAIN);
}
