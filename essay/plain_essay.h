// The essay in the plain run: up to nine lines of up to 67 characters, the
// rows of the full-screen editor's box, typed one after the other.
#pragma once

// Asks for the essay line by line until an empty line, a line of a lone
// ".", Ctrl-Z or the ninth line: the essay is saved and the closing words
// follow (returns 0). Esc gives the application up as the full-screen
// editor does (returns 1). When the run ends meanwhile, the lines typed so
// far are saved, the one being typed with them.
int PLAIN_ESSAY();
