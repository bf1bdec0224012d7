// What the reader prints: the list of arrivals and one application, as text
// for a person at a terminal or as JSON for the group's own scripts.
#pragma once

#include <string>
#include <vector>

#include "review/application_reading.h"
#include "review/spool.h"

namespace review {

struct Listed {
  Arrival arrival;
  Application application;
};

// One line per application under a heading line, columns as wide as their
// widest entry.
std::string list_text(const std::vector<Listed>& listed);
// A JSON array of one object per application.
std::string list_json(const std::vector<Listed>& listed);

// The file's text, as UTF-8 with Unix line ends: header, records, essay.
std::string show_text(const Application& application);
// One JSON object: what the list says of it, its records and its essay.
std::string show_json(const Listed& shown);

// "cut short at Handle", "saved" ...: how the application ended, for people.
std::string ending_text(const Application& application);

}  // namespace review
