// The closing screens of the plain run, as lines.
#pragma once

#include "settings/host_settings.h"

// The thanks, the portfolio request for the roles that make art, where to
// send the application or, under the door wrapper, word that the group has
// it and whom to ask; then one key, as the send-to screen waits for one.
void say_closing_words(const HostSettings& settings);
