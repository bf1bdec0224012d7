// One arrived application read back from its file: the header, the records
// along the form's own question tables, and how the file ends.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "form/questions.h"

namespace review {

// How an application's file ends. The file cannot tell an essay abandoned
// with Esc from a session that ended in the essay editor (a hang-up, the
// end of input), nor from one that ended at the last question before a
// key of its answer was typed: all three leave every label and no essay.
enum class Ending {
  saved,      // the whole essay block: Ctrl-Z in the essay editor
  no_essay,   // every question asked, no essay block
  cut_short,  // the file stops before the last question, or inside the essay block
};

struct Record {
  const Question* question = nullptr;  // its entry in the form's tables
  bool follow_up = false;              // asked after a yes
  // The answer's bytes as recorded (code page 437): a typed line, or a
  // yes/no question's one key. Empty when nothing was typed, or when the
  // file ends before the key.
  std::string answer;
};

struct Application {
  int role = 0;               // 1-6; 0 when neither the name nor the records tell
  std::string abbreviation;   // from the file name; empty when the name is not the form's
  std::vector<Record> records;
  Ending ending = Ending::cut_short;
  // The essay block's lines (76 characters each): all 11 when saved, the
  // whole ones when the file stops inside the block.
  std::vector<std::string> essay;
  bool stopped_in_essay = false;  // cut short inside the essay block
};

// Either an application, or why the bytes are not one.
struct Reading {
  std::optional<Application> application;
  std::string problem;
};

// Larger than any application the form can leave, many times over; a file
// beyond it is not read at all.
constexpr std::size_t MAX_APPLICATION_BYTES = 64 * 1024;

// `file_name` is the file's own name (no directory), `bytes` its contents.
Reading read_application(std::string_view file_name, std::string_view bytes);

// The field name of a question's label: "Real Name" of "Real Name   : ".
std::string_view field_name(const Question& question);
// Where a cut-short application stopped: the question of its last record,
// or the essay, or the header when it has no record at all.
std::string stopped_at(const Application& application);
// Yes for a yes/no record: only a lowercase y, as the form counts it.
bool answered_yes(const Record& record);
// The typed answer of a common question (Real Name, Handle), if recorded.
std::optional<std::string> common_answer(const Application& application, std::size_t common_index);
constexpr std::size_t REAL_NAME = 0, HANDLE = 1;

// The role's name as its menu button says it, in lower case; "" for 0.
std::string role_name(int role);

}  // namespace review
