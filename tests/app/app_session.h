// Running the program in process: a scripted console, a fresh temporary
// working directory for the application files, and helpers to read them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "form/application_name.h"
#include "screen/console_backend.h"
#include "screen/scripted_console.h"
#include "screen/text_memory.h"
#include "shell/in_process_run.h"
#include "tests/support/golden_application.h"
#include "tests/support/screen_rows.h"

using golden::on_disk;

// Each test starts in an empty directory of its own with the program's
// globals as they are at start-up.
class AppSession : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace();
    dir_ = scratch_->path();
    reset_program_state();
  }
  void TearDown() override {
    reset_program_state();
    scratch_.reset();
  }

  // One whole run on `console` from fresh globals; the exit status.
  static int run(ScriptedConsole& console) { return run_program_in_process(console); }
  // One part of the program (the essay editor, say) until it ends the run;
  // the run's exit status, or -1 when the part returned instead.
  template <typename Part>
  static int run_part_until_end(Part part) {
    try {
      part();
    } catch (const ProgramEnd& end) {
      return end.status;
    }
    return -1;
  }

  static std::string file_bytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path dir_;

 private:
  std::optional<ScratchDirectory> scratch_;
};


