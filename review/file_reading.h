// Reading one file of the spool without ever being led out of it: neither
// the file nor its own directory is followed when it is a link, and only a
// regular file is opened.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <string>

namespace review {

struct FileRead {
  std::string bytes;
  std::time_t modified = 0;  // UTC seconds
};

// The whole file, or false and why not, in a few words. A session directory
// or a file made a link would show the reader (often root) any file on the
// system, and a pipe or a device could hold it up: both are refused. Bytes
// beyond the largest application are not read: such a file is no
// application anyway.
bool read_file(const std::filesystem::path& path, FileRead& read, std::string& why);

// What kind of thing stands where a file was expected, in plain words: "a
// symbolic link, not followed", "a named pipe, not a regular file" ...
std::string not_a_file(mode_t mode);

}  // namespace review
