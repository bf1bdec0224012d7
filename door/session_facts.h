// What a session left, read back with the group's own reader: each
// application's role, abbreviation and ending, for the end line and for
// the host's on_arrival command, and how the session as a whole ended.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct ApplicationFacts {
  std::filesystem::path file;
  std::string role;          // "artist" ... "distro site", or "unknown"
  std::string abbreviation;  // two lower-case letters, "xx" when none counts
  std::string ending;        // "complete", "no essay", "cut short" or "unreadable"
  std::string cut_short_at;  // the question it stopped at, or empty
};

// The session directory's applications, in the order of their names: the
// regular files named *.app, links and all else passed over.
std::vector<ApplicationFacts> applications_of(const std::filesystem::path& session);

// "artist ab complete", "writer xx cut short at Handle".
std::string facts_words(const ApplicationFacts& facts);
// Every application so, after a "; ", or "no application".
std::string applications_words(const std::vector<ApplicationFacts>& applications);

// How a session ended, by the door's status and what it left: a status 0
// with applications is the last one's ending, and one without is
// "abandoned" when a file was made and given up (the directory changed) or
// "nothing saved".
std::string ending_words(int status, const std::vector<ApplicationFacts>& applications, bool directory_changed);
