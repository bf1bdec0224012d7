// The fixtures in tests/support/fixtures: expected files and screens written
// out by hand, which tests compare against instead of rebuilding them from
// the rules of the code they check.
#pragma once

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

inline std::string read_fixture(const std::string& name) {
  const std::string path = std::string(MORVEX_TEST_FIXTURES) + "/" + name;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the fixture " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
