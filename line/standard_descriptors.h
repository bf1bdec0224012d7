// Standard input, output and error as the program was given them. Run first,
// before anything opens a descriptor: a closed 0, 1 or 2 would otherwise be
// taken by the program's own pipe or file, which would then be read as keys
// or written as the screen.
#pragma once

#include <optional>

// Opens a closed standard error on /dev/null. A closed standard input is the
// end of input at once, a closed standard output a run that cannot be shown
// (told on standard error): each gives the status to exit with.
std::optional<int> check_standard_descriptors();
