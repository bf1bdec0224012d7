#include "review/settings_command.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include <string>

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

std::string config_from_environment() {
  const char* config = std::getenv("MORVEX_CONFIG");
  return config != nullptr ? config : "";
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
    settings = load_host_settings(true, config_from_environment());
  } catch (const SettingsError& error) {
    std::fprintf(stderr, "%s\n", settings_error_line(error).c_str());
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
  if (!operands.empty()) {
    std::fprintf(stderr, "morvex-review: no setting %s\n", printable_path(operands.front()).c_str());
    return EXIT_USAGE;
  }
  return print(text);
}

int settings_check_command(const std::vector<std::string>& operands) {
  if (operands.size() > 1) {
    std::fprintf(stderr, "morvex-review: settings --check takes at most one FILE\n");
    return EXIT_USAGE;
  }
  // A file named is checked whatever its name; without one, the file the
  // sessions read, which may be missing (then every default stands).
  const std::string named = operands.empty() ? config_from_environment() : operands.front();
  const std::string path = named.empty() ? DEFAULT_SETTINGS_FILE : named;
  try {
    load_host_settings(true, named);
  } catch (const SettingsError& error) {
    std::fprintf(stderr, "%s\n", settings_error_line(error).c_str());
    return EXIT_BAD_SETTINGS;
  }
  struct stat status {};
  if (named.empty() && lstat(path.c_str(), &status) != 0)
    return print(printable_path(path) + ": not there; every setting has its default\n");
  return print(printable_path(path) + ": good\n");
}

}  // namespace review
