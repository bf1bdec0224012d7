// One file in the current directory, written for keeps: opened without ever
// following a link or waiting on a pipe, held under an exclusive lock for as
// long as it is open, and synced to the disk on request. The application file
// stands on this; it is the only place that holds a file descriptor for it.
#pragma once

#include <string>
#include <string_view>

// How an attempt to open the file went.
struct DurableOpen {
  enum class Outcome {
    opened,
    locked,   // another open file (another session) holds its lock
    refused,  // the system said no, or the name is not a plain file
  };
  Outcome outcome = Outcome::opened;
  // When refused: why, in a few words, as strerror would put them
  // ("Permission denied", "Is a symbolic link").
  std::string reason;
};

class DurableFile {
 public:
  DurableFile() = default;
  DurableFile(const DurableFile&) = delete;
  DurableFile& operator=(const DurableFile&) = delete;
  ~DurableFile();  // closes; what was written stays

  // Opens `name` (no directory part) for writing from its start: created when
  // missing, otherwise emptied, but only once it is known to be a regular
  // file of one name only and its lock is ours. A symbolic link, a named
  // pipe, a device, a directory or a file with a second name elsewhere is
  // never opened through, so nothing outside the directory is touched.
  DurableOpen open_replacing(const std::string& name);

  // Each returns 0, or the errno of what failed.
  int write_all(std::string_view bytes);
  int sync();  // the data written so far is on the disk when this returns
  // Sets `removed` when the file has no name left in any directory.
  int check_removed(bool& removed) const;
  int close();
  // Takes the file's name away and closes it. The name goes only while it
  // still stands for this file, and before the lock is given up, so that
  // nothing another session has opened under it since is removed.
  int remove();

  bool is_open() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string name_;
};
