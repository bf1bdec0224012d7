#include "screen/terminal/caller_environment.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>

std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

Charset charset_of_locale() {
  // LC_ALL wins over LC_CTYPE, which wins over LANG, as setlocale has it.
  std::string_view named;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    named = environment(variable);
    if (!named.empty()) break;
  }
  // Only the character set is wanted: loading the other categories would
  // cost every session a dozen files, and would let a caller's locale change
  // how the program's numbers and messages read.
  bool loaded = std::setlocale(LC_CTYPE, "") != nullptr;
  return charset_from_locale(named, loaded, loaded ? nl_langinfo(CODESET) : "");
}

bool caller_is_remote(int input_fd) {
  return isatty(input_fd) != 1 || !environment("SSH_CONNECTION").empty() || !environment("SSH_TTY").empty() ||
         environment("MORVEX_REMOTE") == "1";
}
