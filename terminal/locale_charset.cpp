#include "terminal/locale_charset.h"

#include <langinfo.h>

#include <clocale>
#include <string_view>

#include "line/caller_environment.h"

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
