// One whole run of the program inside another program: the tests, the
// benchmark and the screenshot tool play the program this way on a scripted
// console, with no terminal. Nothing here is part of the program itself.
#pragma once

#include <filesystem>

#include "screen/scripted_console.h"

// The program's globals as they are when it starts: role 1, no role suffix,
// no application file open, the settings of a run at home, the screen as
// the first mode set leaves it.
void reset_program_state();

// Where the globals stand when the run begins.
enum class ProgramStart {
  fresh,    // reset, as a new process would have them
  as_left,  // as the caller (or the last run) left them
};

// Runs MAIN on `console`, which must be the installed backend, in the
// current directory until the run ends; returns its exit status. The
// application file of a run cut short is closed on the way out, keeping what
// was written, as the end of the process would close it.
int run_program_in_process(ScriptedConsole& console, ProgramStart start = ProgramStart::fresh);

// The program writes its application files into the current directory: this
// enters a fresh temporary one and, on the way out, goes back and removes it
// with everything in it (read-only entries a fault test left included). It
// is made under `root`, or the system's temporary directory.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(const std::filesystem::path& root = {});
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path old_;
  std::filesystem::path path_;
};
