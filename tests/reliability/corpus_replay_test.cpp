// Every seed of the fuzz corpus through the same entry functions the fuzzers
// call, without the fuzzing runtime: what the fuzzers once found stays found.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_entries.h"

namespace {

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Target {
  const char* folder;
  std::string (*entry)(std::span<const std::uint8_t>);
};

constexpr Target TARGETS[] = {
    {"key_decoder", fuzz_key_decoder},
    {"line_input", fuzz_line_input},
    {"whole_program", fuzz_whole_program},
    {"drop_file", fuzz_drop_file},
};

// MORVEX_FUZZ_CORPUS_DIR points the replay at another corpus, such as the
// one a long fuzzing run has grown, laid out in the same folders.
std::filesystem::path corpus_root() {
  const char* other = std::getenv("MORVEX_FUZZ_CORPUS_DIR");
  return other != nullptr && *other != '\0' ? other : MORVEX_FUZZ_CORPUS;
}

TEST(CorpusReplay, EverySeedOfEveryTargetKeepsItsPromises) {
  for (const Target& target : TARGETS) {
    std::filesystem::path folder = corpus_root() / target.folder;
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      SCOPED_TRACE(entry.path().string());
      std::vector<std::uint8_t> data = file_bytes(entry.path());
      EXPECT_EQ(target.entry(data), "");
      ++seeds;
    }
    EXPECT_GE(seeds, 3) << target.folder << " has too few seeds";
  }
}

}  // namespace
