// The application file: a header, one record per question and, when the
// essay is saved, the essay block. Every line feed reaches the disk as
// CR LF, as the file was always read on the PC; a lone CR stays one byte.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

class ApplicationFile {
 public:
  ApplicationFile() = default;
  ApplicationFile(const ApplicationFile&) = delete;
  ApplicationFile& operator=(const ApplicationFile&) = delete;
  ~ApplicationFile();  // an application cut short keeps what was written

  // Creates the file in the current directory, or truncates the one there.
  // Throws ApplicationFailed when it cannot.
  void create(const std::string& name);
  // These throw ApplicationFailed, after closing the file, when the disk
  // refuses what was written.
  void write(std::string_view text);
  void put(std::uint8_t byte);
  // Everything written so far is handed to the system, so that an answer
  // survives a hang-up or a crash the moment it is given.
  void flush();
  void close();

  bool is_open() const { return stream_ != nullptr; }
  const std::string& name() const { return name_; }

 private:
  [[noreturn]] void fail(int error);
  std::FILE* stream_ = nullptr;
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
