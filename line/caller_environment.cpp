#include "line/caller_environment.h"

#include <unistd.h>

#include <cstdlib>

std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool caller_is_remote(int input_fd) {
  return isatty(input_fd) != 1 || !environment("SSH_CONNECTION").empty() || !environment("SSH_TTY").empty() ||
         environment("MORVEX_REMOTE") == "1";
}
