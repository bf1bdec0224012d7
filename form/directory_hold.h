// The directory a run writes its applications in, held for as long as the
// run lasts: a shared lock (flock) on it, which the kernel lets go however
// the run ends. The group's reader asks for the lock exclusively before it
// moves a session to its archive, so that a session a caller is still in
// (between two applications, say) stays where the program writes.
#pragma once

class DirectoryHold {
 public:
  // Holds the current directory. Advisory and best effort: where it cannot
  // be had (a file system without locks), nothing is held and the run goes
  // on as before.
  DirectoryHold();
  ~DirectoryHold();
  DirectoryHold(const DirectoryHold&) = delete;
  DirectoryHold& operator=(const DirectoryHold&) = delete;

 private:
  int fd_ = -1;
};
