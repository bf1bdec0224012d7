#include "door/session_facts.h"

#include <algorithm>

#include "review/application_reading.h"
#include "review/file_reading.h"

namespace {

// Only what the reader can print is taken, so that a name typed to look
// like something else stays a name.
bool made_of(const std::string& text, std::string_view allowed) {
  return !text.empty() && text.find_first_not_of(allowed) == std::string::npos;
}

ApplicationFacts facts_of(const std::filesystem::path& file) {
  ApplicationFacts facts{file, "unknown", "xx", "unreadable", ""};
  review::FileRead read;
  std::string why;
  if (!review::read_file(file, read, why)) return facts;
  const review::Reading reading = review::read_application(file.filename().string(), read.bytes);
  if (!reading.application) return facts;
  const review::Application& application = *reading.application;
  if (std::string role = review::role_name(application.role); made_of(role, "abcdefghijklmnopqrstuvwxyz "))
    facts.role = role;
  if (made_of(application.abbreviation, "abcdefghijklmnopqrstuvwxyz")) facts.abbreviation = application.abbreviation;
  switch (application.ending) {
    case review::Ending::saved: facts.ending = "complete"; break;
    case review::Ending::no_essay: facts.ending = "no essay"; break;
    case review::Ending::cut_short:
      facts.ending = "cut short";
      facts.cut_short_at = review::stopped_at(application);
      break;
  }
  return facts;
}

}  // namespace

std::vector<ApplicationFacts> applications_of(const std::filesystem::path& session) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(session, error)) {
    if (entry.path().extension() != ".app") continue;
    std::error_code kind_error;
    if (entry.symlink_status(kind_error).type() == std::filesystem::file_type::regular) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<ApplicationFacts> facts;
  for (const auto& file : files) facts.push_back(facts_of(file));
  return facts;
}

std::string facts_words(const ApplicationFacts& facts) {
  std::string words = facts.role + " " + facts.abbreviation + " " + facts.ending;
  if (!facts.cut_short_at.empty()) words += " at " + facts.cut_short_at;
  return words;
}

std::string applications_words(const std::vector<ApplicationFacts>& applications) {
  if (applications.empty()) return "no application";
  std::string words;
  for (const ApplicationFacts& facts : applications) words += (words.empty() ? "" : ", ") + facts_words(facts);
  return words;
}

std::string ending_words(int status, const std::vector<ApplicationFacts>& applications, bool directory_changed) {
  if (status == 0) {
    if (!applications.empty()) return applications.back().ending;
    return directory_changed ? "abandoned" : "nothing saved";
  }
  if (status == 1 || (status >= 129 && status <= 149)) return "hung up";
  switch (status) {
    case 2: return "settings error";
    case 3: return "idle";
    case 4: return "time limit";
  }
  return "failed";
}
