#include "tests/support/own_settings.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string_view>

namespace fs = std::filesystem;

namespace {

// Made on first use; ctest runs each test in a process of its own, so each
// test has its own. Removed by the process that made it, not by a child
// that forked from it and exited.
class OwnDirectory {
 public:
  OwnDirectory() {
    char pattern[] = "/tmp/morvex-own-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make the test's own settings directory");
    root_ = pattern;
    settings_ = root_ / "morvex-apply.conf";
    spool_ = root_ / "applications";
    // Every default but one: a test's callers all come from 127.0.0.1, and
    // the cap per address has a test of its own.
    std::ofstream(settings_) << "# A test's own settings: the defaults, nothing of the host's.\n"
                             << "max_sessions_per_address = 0\n";
    fs::create_directory(spool_);
    // The door may run as another account than the test (sshd's privilege
    // separation aside, everything here runs as the test's user); others
    // need only to read the settings.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  }
  ~OwnDirectory() {
    std::error_code ignored;
    if (getpid() == maker_) fs::remove_all(root_, ignored);
  }
  OwnDirectory(const OwnDirectory&) = delete;
  OwnDirectory& operator=(const OwnDirectory&) = delete;

  const fs::path& settings() const { return settings_; }
  const fs::path& spool() const { return spool_; }

 private:
  pid_t maker_ = getpid();
  fs::path root_, settings_, spool_;
};

const OwnDirectory& own() {
  static const OwnDirectory directory;
  return directory;
}

bool names(const std::vector<std::string>& environment, std::string_view variable) {
  for (const std::string& entry : environment)
    if (entry.size() > variable.size() && entry.starts_with(variable) && entry[variable.size()] == '=') return true;
  return false;
}

}  // namespace

std::vector<std::string> with_own_settings(std::vector<std::string> environment) {
  if (!names(environment, "MORVEX_CONFIG")) environment.push_back("MORVEX_CONFIG=" + own_settings_file().string());
  if (!names(environment, "MORVEX_SPOOL")) environment.push_back("MORVEX_SPOOL=" + own_spool().string());
  return environment;
}

const fs::path& own_settings_file() { return own().settings(); }
const fs::path& own_spool() { return own().spool(); }
