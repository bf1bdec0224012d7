/*
 * Loads the host settings and prints them all, or one value by its key, and turns the outcome into
 * an exit status. Results go to stdout and complaints to stderr, so a script reading a value never
 * takes an error message for it.
 */
#include "review/settings_command.h"

#include <cstdio>
#include <cstdlib>

#include "review/safe_text.h"
#include "settings/host_settings.h"

namespace review {

namespace {

constexpr int EXIT_OK = 0, EXIT_UNWRITABLE = 1, EXIT_USAGE = 2;

int print(const std::string& text) {
  // Output is buffered, so a full disk or closed pipe may show only at the flush; without that
  // check the command would report success.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "morvex-review: cannot write the output\n");
    return EXIT_UNWRITABLE;
  }
  return EXIT_OK;
}

}  // namespace

int settings_command(const std::vector<std::string>& operands) {
  if (operands.size() > 1) {
    std::fprintf(stderr, "morvex-review: settings takes at most one KEY\n");
    return EXIT_USAGE;
  }
  // As the door wrapper's sessions have them, whoever asks: a sysop checks
  // the file the sessions will read, with the defaults a hosted run has.
  HostSettings settings;
  try {
    const char* config = std::getenv("MORVEX_CONFIG");
    // getenv returns null for an unset variable, which becomes an empty string here. Loading comes
    // before the key is looked up, so wrong settings fail the command whichever key was asked for.
    settings = load_host_settings(true, config != nullptr ? config : "");
  } catch (const SettingsError& error) {
    std::fprintf(stderr, "%s\n", printable_path(error.what()).c_str());
    return EXIT_BAD_SETTINGS;
  }
  std::string text;
  for (const SettingLine& line : setting_lines(settings)) {
    if (operands.empty()) {
      text += std::string(line.key) + " =" + (line.value.empty() ? "" : " " + line.value) + "\n";
    } else if (line.key == operands.front()) {
      return print(line.value + "\n");
    }
  }
  // A key that matched has already returned from the loop, so reaching this point with an operand
  // means that no setting has that name.
  if (!operands.empty()) {
    std::fprintf(stderr, "morvex-review: no setting %s\n", printable_path(operands.front()).c_str());
    return EXIT_USAGE;
  }
  return print(text);
}

}  // namespace review
