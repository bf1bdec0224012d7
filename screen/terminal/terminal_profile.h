// Which terminal is on the other end, as far as the environment tells: the
// locale's codeset says whether it speaks UTF-8 or is a BBS caller's code
// page 437 terminal, TERM and COLORTERM how many colours it has.
#pragma once

#include <string_view>

#include "screen/terminal/renderer.h"

struct TerminalChoice {
  TerminalProfile profile;
  bool utf8 = true;       // input is UTF-8, to be mapped to code page 437
  bool bbs_keys = false;  // 0x7F is Delete and 0x08 Backspace, as BBS terminals send them
};

// `term` and `colorterm` are the variables' values, empty when unset.
TerminalChoice choose_terminal_profile(std::string_view codeset, std::string_view term, std::string_view colorterm);
