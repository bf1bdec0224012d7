// What the locale the environment names says of the caller's terminal.
#pragma once

#include "terminal/terminal_profile.h"

// Loads the locale the environment names (setlocale) and says which
// characters it means the terminal speaks.
Charset charset_of_locale();
