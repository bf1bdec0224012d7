// The application file: a header, one record per question and, when the
// essay is saved, the essay block. Every line feed reaches the disk as
// CR LF, as the file was always read on the PC; a lone CR stays one byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "form/durable_file.h"

class ApplicationFile {
 public:
  ApplicationFile() = default;
  ApplicationFile(const ApplicationFile&) = delete;
  ApplicationFile& operator=(const ApplicationFile&) = delete;
  ~ApplicationFile();  // an application cut short keeps what was written

  // Creates the file in the current directory, or replaces the one there.
  // It stays locked until it is closed, so that a second session given the
  // same name is turned away instead of writing over the first one.
  // Throws ApplicationFailed when it cannot be had: a link, a pipe or
  // anything else that is no plain file of its own stands in its place, the
  // system refuses, or another session holds it.
  void create(const std::string& name);
  // create, then the header, synced. A file that does not get its whole
  // header (a full disk, the size limit) is removed again before
  // ApplicationFailed is thrown: it holds no answer, and left behind it
  // would keep the door's session directory as well.
  void start(const std::string& name);
  // Kept in memory until the next flush.
  void write(std::string_view text);
  void put(std::uint8_t byte);
  // Everything written so far goes to the system, so that it survives a
  // hang-up or a crash of the program the moment it is written.
  void flush();
  // A flush, and the record is synced to the disk as well, so that a power
  // cut loses at most the answer being typed. Called once a record is whole.
  void sync();
  // A sync, then the end of the file and of its lock.
  void close();
  // The applicant gives the application up (Esc in the essay editor). At
  // home the file is theirs and is closed as it stands. Under the door
  // wrapper it would go on to the group, so it is removed, but only while
  // its name still stands for the file this application holds, and before
  // the lock goes: a file another session has put under the name since
  // stays. Throws ApplicationFailed, with the file closed, when the system
  // refuses to remove it.
  void abandon();
  // flush, sync and close throw ApplicationFailed, after closing the file,
  // when the disk refuses or the file has been removed meanwhile.

  bool is_open() const { return file_.is_open(); }
  const std::string& name() const { return name_; }

 private:
  [[noreturn]] void fail(int error);
  [[noreturn]] void fail_removed();
  DurableFile file_;
  std::string pending_;  // written, not yet on disk; line ends already CR LF
  std::string name_;
};

// The one application file of the run; open from the abbreviation to the
// end of the essay editor, closed between applications.
extern ApplicationFile FPTR;

// The three header lines and the two empty lines after them.
std::string application_header();

// The file name from the abbreviation line and the role suffix: the first
// two characters lowered, or xx unless both are then letters a to z.
std::string application_file_name(std::string_view abbreviation_line, std::string_view suffix);
