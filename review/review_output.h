// What the reader prints: the list of arrivals and one application, as text
// for a person at a terminal or as JSON for the group's own scripts.
#pragma once

#include <string>
#include <vector>

#include "review/application_reading.h"
#include "review/caller_note.h"
#include "review/spool.h"

namespace review {

struct Listed {
  Arrival arrival;
  Application application;
  std::optional<CallerNote> caller;  // the session's caller.txt, when a BBS ran it
};

// The session's caller.txt beside the arrival, when it is in a session.
std::optional<CallerNote> caller_of(const Arrival& arrival);

// One line per application under a heading line, columns as wide as their
// widest entry.
std::string list_text(const std::vector<Listed>& listed);
// A JSON array of one object per application.
std::string list_json(const std::vector<Listed>& listed);

// The file's text, as UTF-8 with Unix line ends: header, records, essay.
std::string show_text(const Application& application);
// The line show puts before it for a session a BBS ran: "BBS caller: ..."
std::string caller_text(const CallerNote& caller);
// One JSON object: what the list says of it, its records and its essay.
std::string show_json(const Listed& shown);

// "cut short at Handle", "saved" ...: how the application ended, for people.
std::string ending_text(const Application& application);

}  // namespace review
