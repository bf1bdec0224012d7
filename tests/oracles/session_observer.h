// Watches a run of the whole program on the scripted console and keeps, for
// every application, what the applicant was shown as accepted: the lines
// entered at the typed questions, the keys taken at the yes/no questions,
// and the essay as the screen held it at Ctrl-Z. Afterwards it holds the
// files in the working directory against that record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/oracles/application_file_check.h"
#include "screen/scripted_console.h"

struct AcceptedApplication {
  std::string file_name;
  int role = 0;
  std::vector<std::string> lines;       // typed answers, after the abbreviation
  std::vector<KeyEvent> yes_no_keys;    // keys taken while a yes/no question waited
  std::optional<EssayBlock> essay;      // the essay rows at Ctrl-Z, or as the run ended in the editor
  bool thanked = false;                 // the closing screens' thank-you was shown
  bool failure_shown = false;           // a failure notice was shown during it
  std::string failure_text;             // its words, as the screen showed them
};

class SessionObserver {
 public:
  // Hooks into `console`'s on_present and on_key; keep both alive together.
  explicit SessionObserver(ScriptedConsole& console);

  const std::vector<AcceptedApplication>& applications() const { return applications_; }
  std::uint64_t keys_taken() const { return keys_taken_; }
  std::uint64_t presentations() const { return presentations_; }
  std::uint64_t delay_presentations() const { return delay_presentations_; }

  // A wait with no key taken for this long is a hang: the run is ended with
  // ProgramEnd{HANG_STATUS} from inside the console.
  static constexpr std::uint64_t MAX_PRESENTATIONS_PER_KEY = 4000;
  static constexpr int HANG_STATUS = -2;

  // Every file in `dir` against the applications: empty when all is well,
  // else what is wrong. Every application must have left its file, unless
  // `files_may_fail` (the fault tests), where a failed one may leave none.
  std::string verify_directory(const std::filesystem::path& dir, bool files_may_fail = false) const;

  // The run has ended (ProgramEnd) on `screen`. Ended while the essay editor
  // waited, the essay typed so far is kept as at Ctrl-Z; an empty box keeps
  // nothing.
  void run_ended(const TextScreen& screen);

 private:
  void presented(const TextScreen& screen, WaitKind kind);
  void took(KeyEvent key);
  void line_ended();

  std::vector<AcceptedApplication> applications_;
  WaitKind wait_ = WaitKind::key;
  bool at_yes_no_ = false;
  std::string line_;  // the line being typed, as the line input keeps it
  std::uint64_t keys_taken_ = 0;
  std::uint64_t presentations_ = 0;
  std::uint64_t delay_presentations_ = 0;
  std::uint64_t presentations_since_key_ = 0;
};

// The text of one row of the screen, trimmed of blanks at both ends.
std::string trimmed_row_text(const TextScreen& screen, int row);
