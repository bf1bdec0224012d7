// What ends an application early when its file fails: the applicant is told
// in plain words, and the run goes back to the main menu.
#pragma once

#include <string>

struct ApplicationFailed {
  std::string headline;  // what could not be done, e.g. "Your application could not be saved."
  std::string detail;    // which file and why
  std::string advice;    // what the applicant can do about it; may be empty
};

// Shows the failure over the lower part of the screen, rings the bell and
// waits for one key.
void show_application_failure(const ApplicationFailed& failure);
