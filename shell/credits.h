// The two screens that frame a run: the opening credits and the farewell.
#pragma once

#include <string_view>

// The credit lines' words, and the farewell's.
constexpr std::string_view CREDIT_TEXTS[3] = {"Coded by Quenwick [Morvex]", "Ansi by Velloran [Morvex]",
                                              "and Graymalk [Morvex]"};
constexpr std::string_view THANK_YOU = "thank you for applying!";

// Three credit lines, each played by the colour sweep on a blank screen.
void STARTING_CREDITS();

// The farewell picture and its swept thank-you line; the cursor is parked on
// row 22 below it and the run ends with status 0.
[[noreturn]] void CLOSE_UP();
