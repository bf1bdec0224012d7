#include "form/application_file.h"

#include <cerrno>
#include <cstring>

#include "form/application_failure.h"
#include "screen/pc_vocabulary.h"

ApplicationFile FPTR;

namespace {

constexpr char RULE = static_cast<char>(BOX_HORIZONTAL), DOT = static_cast<char>(MIDDLE_DOT), MARK = static_cast<char>(SQUARE);

std::string reason(int error) { return error == 0 ? std::string("unknown error") : std::string(std::strerror(error)); }

}  // namespace

ApplicationFile::~ApplicationFile() {
  if (stream_ != nullptr) std::fclose(stream_);
}

void ApplicationFile::create(const std::string& name) {
  if (stream_ != nullptr) close();
  name_ = name;
  errno = 0;
  stream_ = std::fopen(name.c_str(), "wb");
  if (stream_ == nullptr) {
    int error = errno;
    throw ApplicationFailed{"Your application could not be started.",
                            "The file " + name + " could not be created: " + reason(error) + "."};
  }
}

void ApplicationFile::fail(int error) {
  std::fclose(stream_);
  stream_ = nullptr;
  throw ApplicationFailed{"Your application could not be saved.",
                          "Writing " + name_ + " failed: " + reason(error) + "."};
}

void ApplicationFile::write(std::string_view text) {
  if (stream_ == nullptr) return;
  for (char c : text) {
    errno = 0;
    if ((c == '\n' && std::fputc('\r', stream_) == EOF) || std::fputc(c, stream_) == EOF) fail(errno);
  }
}

void ApplicationFile::put(std::uint8_t byte) {
  if (byte == '\n') {
    write("\n");
    return;
  }
  if (stream_ == nullptr) return;
  errno = 0;
  if (std::fputc(byte, stream_) == EOF) fail(errno);
}

void ApplicationFile::flush() {
  if (stream_ == nullptr) return;
  errno = 0;
  if (std::fflush(stream_) != 0) fail(errno);
}

void ApplicationFile::close() {
  if (stream_ == nullptr) return;
  std::FILE* stream = stream_;
  stream_ = nullptr;
  errno = 0;
  if (std::fclose(stream) != 0) {
    int error = errno;
    throw ApplicationFailed{"Your application could not be saved.",
                            "Writing " + name_ + " failed: " + reason(error) + "."};
  }
}

std::string application_header() {
  const std::string rule = std::string(26, ' ') + std::string(28, RULE) + "\n";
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
  if (!is_letter(first) || !is_letter(second)) first = second = 'x';
  return std::string{first, second} + std::string(suffix);
}
