#include "door/door_options.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The session runs in a directory of its own: a relative path would miss.
std::string absolute(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  std::error_code error;
  std::filesystem::path here = std::filesystem::current_path(error);
  return error ? path : (here / path).string();
}

}  // namespace

DoorOptions parse_door_options(int argc, char** argv) {
  DoorOptions options;
  options.charset = variable("MORVEX_CHARSET");
  options.drop_file = variable("MORVEX_DROPFILE");
  options.config = variable("MORVEX_CONFIG");
  options.spool = variable("MORVEX_SPOOL");
  options.plain = variable("MORVEX_MODE") == "plain";
  // An option that takes a value, as --name VALUE or --name=VALUE.
  struct Valued {
    std::string_view name;
    std::string DoorOptions::*field;
    const char* value;  // what it needs, for the message
  };
  static const Valued VALUED[] = {
      {"--dropfile", &DoorOptions::drop_file, "the drop file's path"},
      {"--config", &DoorOptions::config, "the settings file's path"},
      {"--spool", &DoorOptions::spool, "the spool directory"},
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--cp437" || argument == "--utf8") {
      options.charset = argument.substr(2);
      continue;
    }
    if (argument == "--plain") {
      options.plain = true;
      continue;
    }
    // sshd and su run a login shell as `shell -c COMMAND`: the callers'
    // account reaches the application whatever it was asked to run.
    if (argument == "-c") {
      ++i;
      continue;
    }
    bool known = false;
    for (const Valued& valued : VALUED) {
      if (argument == valued.name) {
        if (i + 1 >= argc) throw UsageError(std::string(valued.name) + " needs " + valued.value);
        options.*valued.field = argv[++i];
        known = true;
      } else if (argument.starts_with(std::string(valued.name) + "=")) {
        options.*valued.field = std::string(argument.substr(valued.name.size() + 1));
        known = true;
      }
      if (known) break;
    }
    if (!known) throw UsageError("unknown option '" + std::string(argument) + "'");
  }
  options.drop_file = absolute(options.drop_file);
  options.config = absolute(options.config);
  if (options.spool.empty()) options.spool = DEFAULT_SPOOL;
  options.spool = absolute(options.spool);
  return options;
}
