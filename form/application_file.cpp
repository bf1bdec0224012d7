/*
 * Collects an application's text in memory and moves it to disk at each flush, sync or close. An
 * application begins with start, grows through write and put, and ends with close or abandon; text
 * written while no file is open is dropped silently. Disk errors surface as a thrown
 * ApplicationFailed, after the file has been closed or removed and the pending text discarded.
 */
#include "form/application_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "form/application_failure.h"
#include "screen/pc_vocabulary.h"
#include "settings/host_settings.h"

ApplicationFile FPTR;

namespace {

constexpr char RULE = static_cast<char>(BOX_HORIZONTAL), DOT = static_cast<char>(MIDDLE_DOT), MARK = static_cast<char>(SQUARE);

ApplicationFailed failure(std::string headline, std::string detail, std::string advice = {}) {
  ApplicationFailed failed;
  failed.headline = std::move(headline);
  failed.detail = std::move(detail);
  failed.advice = std::move(advice);
  return failed;
}

std::string reason(int error) { return error == 0 ? std::string("unknown error") : std::string(std::strerror(error)); }

ApplicationFailed write_failed(const std::string& name, int error) {
  return failure("Your application could not be saved.", "Writing " + name + " failed: " + reason(error) + ".");
}

}  // namespace

ApplicationFile::~ApplicationFile() {
  // An application cut short keeps what was written; there is nobody left
  // to tell if that fails.
  if (file_.is_open()) file_.write_all(pending_);
}

void ApplicationFile::create(const std::string& name) {
  // An application still open is finished under its own name first, since name_ is overwritten
  // next and its error message needs the old one.
  if (is_open()) close();
  name_ = name;
  pending_.clear();
  DurableOpen opened = file_.open_replacing(name);
  if (opened.outcome == DurableOpen::Outcome::locked) {
    throw failure("Your application could not be started.",
                  "An application under the name " + name + " is being filled in right now.",
                  "Please choose another abbreviation.");
  }
  if (opened.outcome == DurableOpen::Outcome::refused) {
    throw failure("Your application could not be started.",
                  "The file " + name + " could not be created: " + opened.reason + ".");
  }
}

// The header is forced to disk at once, so a full disk shows before any question is answered. It
// bypasses flush because fail would only close the file, leaving a useless one behind.
void ApplicationFile::start(const std::string& name) {
  create(name);
  write(application_header());
  int error = file_.write_all(pending_);
  if (error == 0) error = file_.sync();
  pending_.clear();
  if (error != 0) {
    file_.remove();  // the applicant hears of the write failure, not of this
    throw write_failed(name_, error);
  }
}

void ApplicationFile::fail(int error) {
  file_.close();
  pending_.clear();
  throw write_failed(name_, error);
}

void ApplicationFile::fail_removed() {
  file_.close();
  pending_.clear();
  throw failure("Your application could not be saved.",
                "The file " + name_ + " was removed before the application was complete.");
}

void ApplicationFile::write(std::string_view text) {
  if (!is_open()) return;
  for (char c : text) {
    // Callers pass bare line feeds: "a\n" is stored as a, CR, LF, while text already holding CR LF
    // would get a second CR.
    if (c == '\n') pending_ += '\r';
    pending_ += c;
  }
}

void ApplicationFile::put(std::uint8_t byte) { write(std::string_view(reinterpret_cast<const char*>(&byte), 1)); }

void ApplicationFile::flush() {
  if (!is_open()) return;
  if (int error = file_.write_all(pending_); error != 0) fail(error);
  pending_.clear();
  // Removed under us, the file would take every answer from here on and
  // keep none of them: the applicant hears of it at the next record.
  bool removed = false;
  if (int error = file_.check_removed(removed); error != 0) fail(error);
  if (removed) fail_removed();
}

// The flush comes first because file_.sync can only cover bytes already handed over.
void ApplicationFile::sync() {
  flush();
  if (!is_open()) return;
  if (int error = file_.sync(); error != 0) fail(error);
}

void ApplicationFile::close() {
  if (!is_open()) return;
  sync();
  if (int error = file_.close(); error != 0) fail(error);
}

void ApplicationFile::abandon() {
  if (!is_open()) return;
  if (!run_settings().hosted) {
    close();
    return;
  }
  // Dropped before the removal, so that if it fails the destructor has no leftover text to append.
  pending_.clear();
  // Gone already is as good as removed.
  if (int error = file_.remove(); error != 0 && error != ENOENT) {
    throw failure("Your application could not be withdrawn.",
                  "Removing " + name_ + " failed: " + reason(error) + ".",
                  "What you answered stays with the group.");
  }
}

std::string application_header() {
  const std::string rule = std::string(26, ' ') + std::string(28, RULE) + "\n";
  // The marks stand in columns 26 and 53, exactly over the ends of the 28-cell rule; the dots
  // stick out one column on either side.
  std::string title = std::string(25, ' ') + DOT + MARK + "  Morvex Application 2.0  " + MARK + DOT + "\n";
  return rule + title + rule + "\n\n";
}

std::string application_file_name(std::string_view abbreviation_line, std::string_view suffix) {
  auto lowered = [&](std::size_t i) -> char {
    if (i >= abbreviation_line.size()) return '\0';  // no letter there
    char c = abbreviation_line[i];
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  auto is_letter = [](char c) { return c >= 'a' && c <= 'z'; };
  char first = lowered(0), second = lowered(1);
  // One bad character replaces both letters: "Ab" gives "ab", but "A1", "A" and an empty line all
  // give "xx", so different applicants can end up with the same name.
  if (!is_letter(first) || !is_letter(second)) first = second = 'x';
  return std::string{first, second} + std::string(suffix);
}
