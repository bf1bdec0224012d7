/*
 * Plays MAIN inside the calling process, on globals that are first reset or left as they stand.
 * The run ends by a thrown ProgramEnd, whose status becomes the result. ScratchDirectory moves the
 * whole process into a temporary directory, so it must outlive the run that writes there.
 */
#include "shell/in_process_run.h"

#include <stdlib.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

#include "form/application_failure.h"
#include "form/application_file.h"
#include "form/application_name.h"
#include "screen/text_memory.h"
#include "settings/host_settings.h"
#include "shell/main_loop.h"

namespace {

// A run that failed to save has told the applicant already; what is left to
// close is closed quietly.
void close_application_file() {
  try {
    FPTR.close();
  } catch (const ApplicationFailed&) {
  }
}

}  // namespace

void reset_program_state() {
  close_application_file();
  BARNUM = 1;
  FILE_EXT.fill('\0');
  install_run_settings(default_host_settings(false));
  SETMODE(3);
}

int run_program_in_process(ScriptedConsole& console, ProgramStart start) {
  // Checked before the reset, so a wrong backend leaves the globals untouched.
  if (installed_console_backend() != &console)
    throw std::logic_error("run_program_in_process: the scripted console is not the installed backend");
  if (start == ProgramStart::fresh) reset_program_state();
  // Stays -1 if MAIN returns without throwing ProgramEnd.
  int status = -1;
  try {
    MAIN();
  } catch (const ProgramEnd& end) {
    status = end.status;
  }
  close_application_file();
  return status;
}

ScratchDirectory::ScratchDirectory(const std::filesystem::path& root) : old_(std::filesystem::current_path()) {
  std::string pattern = ((root.empty() ? std::filesystem::temp_directory_path() : root) / "morvex-run-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so pattern holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  path_ = pattern;
  std::filesystem::current_path(path_);
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // Leave first: the directory about to be removed is normally the current one.
  std::filesystem::current_path(old_, ignored);
  // Entries can be listed and deleted only with the owner's rights on the directory itself. Below,
  // nofollow keeps a symbolic link from changing its target's permissions.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
  for (const auto& entry : std::filesystem::directory_iterator(path_, ignored))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace | std::filesystem::perm_options::nofollow,
                                 ignored);
  std::filesystem::remove_all(path_, ignored);
}
