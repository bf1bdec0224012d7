// A fresh temporary working directory for each test that runs the real
// program, removed afterwards, and the bytes of the files the program leaves
// there.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/pty_harness.h"

class RunDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/morvex-run-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The harness's defaults, with the program working in the directory.
  HarnessOptions options() const {
    HarnessOptions o;
    o.working_directory = dir_.string();
    return o;
  }
  std::string file_bytes(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path dir_;
};
