// The reference session: one run of the program as a benchmark plays it,
// given once as a list of keys so that the in-process recording and the
// real binary on a pseudo-terminal are driven by the same script.
#pragma once

#include <string>
#include <vector>

#include "screen/console_backend.h"

struct ScriptKey {
  KeyEvent key;
  bool essay_text = false;  // a printable key typed into the essay
};

// The credits (they take no keys), a few menu moves, one whole application of
// every role with an essay over several rows, the closing screens after each,
// and Esc at the menu for the farewell.
std::vector<ScriptKey> reference_script();

// The same applications in the plain run: each role by its number, the
// same answers, the essay's rows but its empty one (which would end a plain
// essay) as lines, ended by an empty line; Q at the menu.
std::vector<ScriptKey> plain_reference_script();

// What a terminal sends for the key: the character itself, or the xterm
// sequence of an extended key.
std::string terminal_bytes(KeyEvent key);
