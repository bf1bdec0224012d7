// Running the program in process: a scripted console, a fresh temporary
// working directory for the application files, and helpers to read them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "screen/console_backend.h"
#include "screen/scripted_console.h"
#include "screen/text_memory.h"
#include "shell/main_loop.h"
#include "tests/support/golden_application.h"
#include "tests/support/screen_rows.h"

using golden::on_disk;

// Each test starts in an empty directory of its own with the program's
// globals as they are at start-up.
class AppSession : public ::testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = std::filesystem::current_path();
    char pattern[] = "/tmp/morvex-test-XXXXXX";
    dir_ = mkdtemp(pattern);
    std::filesystem::current_path(dir_);
    BARNUM = 1;
    FILE_EXT.fill('\0');
    SETMODE(3);
  }
  void TearDown() override {
    std::filesystem::current_path(old_dir_);
    std::filesystem::remove_all(dir_);
  }

  // Runs `program` until it ends the run; returns the exit status.
  template <typename Program>
  static int run(Program program) {
    try {
      program();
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
  std::filesystem::path old_dir_;
};


