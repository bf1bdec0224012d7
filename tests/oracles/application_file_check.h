// What a well-formed application file is, checked from its bytes alone: the
// header, the labels of its role's questions in the order they are asked
// (the follow-ups only after a "y"), answers that are text, and either no
// essay block or a whole one. The fuzzers, the soak and the fault tests all
// judge the files the program leaves with this one reading of the format.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One record as it stands in the file.
struct RecordRead {
  std::string_view label;   // the label without its leading line end
  bool yes_no = false;      // one key's byte, or a typed line
  bool answered = false;    // false when the file ends right after the label
  std::string answer;       // the typed text, or the one key byte
};

constexpr int ESSAY_BLOCK_LINES = 11, ESSAY_LINE_LENGTH = 76;
using EssayBlock = std::array<std::string, ESSAY_BLOCK_LINES>;

struct ApplicationRead {
  std::string error;  // empty when the file is well formed
  int role = 0;       // 1-6, from the file's suffix
  std::vector<RecordRead> records;
  bool all_questions_answered = false;
  std::optional<EssayBlock> essay;
};

// The role number (1-6) a file name belongs to, or 0 when the name is not
// two letters a-z and one of the roles' suffixes.
int role_of_file_name(std::string_view name);
// The suffix of role 1-6, "-art.app" ...
std::string_view role_suffix(int role);
// The file name the program must use for an abbreviation line and a role.
std::string expected_file_name(std::string_view abbreviation_line, int role);

// Reads `bytes`, the contents of the file called `name`.
ApplicationRead read_application_file(std::string_view name, std::string_view bytes);

// Text as the line input may store it: printable ASCII and the upper half.
constexpr bool is_stored_text(unsigned char c) { return (c >= 0x20 && c <= 0x7E) || c >= 0x80; }
constexpr int TYPED_ANSWER_MAX = 39;
