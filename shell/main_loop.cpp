#include "shell/main_loop.h"

#include "screen/console.h"

int BARNUM = 1;
std::array<char, 10> FILE_EXT{};

void MAIN() { end_program(0); }
