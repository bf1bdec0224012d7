// One run of the whole program in process: a fresh temporary directory, the
// program's globals as at start-up, a scripted console fed with `keys`, the
// virtual clock, and optionally the terminal renderer drawing every screen.
// Afterwards the files left are held against what the applicant was shown.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/oracles/session_observer.h"
#include "screen/console_backend.h"
#include "terminal/renderer.h"

// Keys from a compact script: 0xE0 followed by a scan code is that extended
// key, as a PC keyboard sends it; any other byte is a character key.
std::vector<KeyEvent> keys_from_script(std::string_view script);
// Keys from raw terminal bytes through the key decoder, fed `chunk` bytes at
// a time with a pause after each one (long enough for a lone Esc to count).
std::vector<KeyEvent> keys_from_terminal(std::string_view bytes, std::size_t chunk, bool utf8 = true);
// The same for pieces that arrive one by one, with that pause after each.
std::vector<KeyEvent> keys_from_terminal_pieces(const std::vector<std::string>& pieces, bool utf8 = true);

struct RunOptions {
  bool render = false;            // draw every screen with the renderer, check its bytes
  std::uint64_t render_every = 1; // ... or only every nth screen, for long runs
  TerminalProfile profile{};      // what the renderer draws for
  // Terminal sizes the screen is resized to now and then (every
  // `resize_every` screens, in turn; one too small for the screen brings the
  // notice).
  std::vector<std::pair<int, int>> resizes;
  std::uint64_t resize_every = 7;
  bool files_may_fail = false;    // the fault tests: a failed application may leave no file
  // Where the run's temporary directory is made; empty: the system's
  // temporary directory.
  std::filesystem::path directory_root;
  // Runs in the temporary directory before the program starts (to plant a
  // fault there).
  std::function<void()> prepare;
  // Runs in the temporary directory after the program, before it is removed.
  std::function<void()> inspect;
};

struct RunResult {
  std::string failure;  // empty when every promise held
  int status = 0;
  std::uint64_t keys_taken = 0;
  std::size_t keys_left = 0;  // not taken when the run ended
  std::uint64_t presentations = 0;
  std::uint64_t delay_presentations = 0;
  std::uint64_t terminal_bytes = 0;
  int bells = 0;
  std::vector<AcceptedApplication> applications;
};

RunResult run_whole_program(const std::vector<KeyEvent>& keys, const RunOptions& options = {});

// A directory in memory (/dev/shm), or empty where there is none. Runs by
// the thousand go there: every record is synced to the disk, and what they
// check is what the files hold, not how fast a disk syncs.
std::filesystem::path memory_directory_root();
