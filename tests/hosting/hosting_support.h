// What the hosting tests share: temporary directories, commands run to their
// end with their output, the spool's session directories, and one whole
// application typed by a caller with the file it must leave.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/golden_application.h"
#include "tests/support/pty_harness.h"

// A directory of its own under /tmp, removed with everything in it.
class TempDir {
 public:
  explicit TempDir(const char* prefix);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct CommandResult {
  std::optional<ExitStatus> status;  // nothing: killed at the timeout
  std::string output;                // standard output and error together
};

// Runs `argv` (argv[0] a full path) with exactly `environment`, `input` on its
// standard input, then end of input; waits for its end, and kills it at the
// timeout.
CommandResult run_command(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                          std::chrono::milliseconds timeout, std::string_view input = {});

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& text);
// `text` with its one occurrence of `from` replaced; throws when there is none,
// so that a shipped file that changes shape fails the test that adapts it.
std::string replace_once(std::string text, std::string_view from, std::string_view to);

// The session directories the door wrapper made under `spool`, oldest first
// (its seats, .seats, are none).
std::vector<std::filesystem::path> session_directories(const std::filesystem::path& spool);
// Whether `name` is a session directory's name: <UTC %Y%m%dT%H%M%SZ>-<pid>.
bool is_session_name(const std::string& name);
// Waits until no process works in `directory` any more: the door wrapper and
// the program of that session have both ended.
bool wait_until_nobody_in(const std::filesystem::path& directory, std::chrono::milliseconds timeout);

// One artist's whole application, as a caller types it: a key string for each
// stage, with `enter` for every Enter, and the file it leaves.
struct WholeApplication {
  std::string start;    // at the menu: Enter on the first role, the abbreviation
  std::string answers;  // every answer
  std::string essay;        // the essay and Ctrl-Z
  std::string file_name;
  std::string file;
  // The first four answers' keys and what the file holds once they are given.
  std::string first_answers;
  std::string file_after_first_answers;
};
WholeApplication artist_application(std::string_view enter);

// Bytes and milliseconds for the test log, one line each, found by
// `make test-hosting` and printed at its end.
void report_figure(const std::string& recipe, const std::string& what, long long value, const char* unit);

// Whether the screen shows anything yet: the first frame has arrived.
bool shows_anything(const VtermScreen& screen);

// Texts on the screens an application passes through.
namespace screens {
inline constexpr const char* CREDITS = "Coded by Quenwick [Morvex]";
inline constexpr const char* MENU = "A P P L i C A T i O N  G E N E R A T O R";
inline constexpr const char* FIRST_QUESTION = "What is your real name?";
inline constexpr const char* ESSAY = "Now, tell us why you want to join Morvex";
// The wrapper's sessions are hosted: the last screen says the group has it.
inline constexpr const char* RECEIVED = "Your application has been received and is with Morvex now.";
inline constexpr const char* FAREWELL = "thank you for applying!";
}  // namespace screens
