// The files that whole applications must leave, built from the questions'
// labels and the answers a test types.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screen/pc_vocabulary.h"
#include "tests/support/application_form.h"

namespace golden {

using ::on_disk;

inline const std::string& HEADER = application_header_text();

// One answer as the script gives it, and the record it must leave.
struct Answer {
  std::string label;  // with its leading LF or LF TAB
  std::string keys;   // typed keys; for a yes/no question its one key
  std::string recorded;
};

inline Answer typed(std::string label, std::string text) { return {std::move(label), text + "\r", text}; }
inline Answer key(std::string label, char k) { return {std::move(label), std::string(1, k), std::string(1, k)}; }

// The answers a test types to the common questions, in their order, and to
// the follow-ups of each yes/no question.
inline const std::vector<std::string> COMMON_TEXTS = {"Ann Other", "annie", "1975-04-01", "555-0100", "",
                                                      "1 Main St", "Springfield", "USA", "ann@example.org",
                                                      "486-33", "14.4k", "VGA 640x480"};
inline const std::vector<std::vector<std::string>> FOLLOW_UP_TEXTS = {
    {"The Pit", "555-0199", "28.8k", "none"}, {"C", "Pascal, asm"}, {"None, yet"}};

// The records of `questions` (the fixture's): typed ones answered in turn
// from `texts`, yes/no ones by the next of `keys`, whose "y" brings the
// follow-ups, answered from `follow_up_texts`.
inline void answer(const std::vector<FormQuestion>& questions, bool first_of_file, const std::vector<std::string>& texts,
                   const std::string& keys, const std::vector<std::vector<std::string>>& follow_up_texts,
                   std::vector<Answer>& out) {
  std::size_t text = 0, yes_no = 0;
  for (const FormQuestion& question : questions) {
    std::string label = (first_of_file && out.empty() ? "" : "\n") + question.label;
    if (!question.yes_no) {
      out.push_back(typed(label, texts.at(text++)));
      continue;
    }
    char k = keys.at(yes_no);
    out.push_back(key(label, k));
    if (k == 'y')
      for (std::size_t f = 0; f < question.follow_ups.size(); ++f)
        out.push_back(typed("\n\t" + question.follow_ups[f].label, follow_up_texts.at(yes_no).at(f)));
    ++yes_no;
  }
}

inline std::vector<Answer> common(char sysop, char programmer, char group) {
  std::vector<Answer> a;
  answer(application_form().common, true, COMMON_TEXTS, {sysop, programmer, group}, FOLLOW_UP_TEXTS, a);
  return a;
}

// Role n's records: "answer 1", "answer 2" ... for its typed questions; the
// courier's yes/no by `courier_key`, "$20" to its follow-up.
inline std::vector<Answer> role_answers(int role, char courier_key = 'n') {
  std::vector<std::string> texts;
  for (int i = 1; i <= typed_question_count(role); ++i) texts.push_back("answer " + std::to_string(i));
  std::vector<Answer> a;
  answer(application_form().roles.at(static_cast<std::size_t>(role - 1)).questions, false, texts,
         std::string(1, courier_key), {{"$20"}}, a);
  return a;
}

// The essay block for text typed from column 7 of rows 13 onwards.
inline std::string essay_block(const std::vector<std::string>& rows) {
  std::string block = essay_heading_text();
  for (int row = 12; row <= 22; ++row) {
    std::string line(76, ' ');
    std::size_t i = static_cast<std::size_t>(row - 13);
    if (row >= 13 && row <= 21 && i < rows.size()) line.replace(7, rows[i].size(), rows[i]);
    block += line + "\n";
  }
  return block;
}

inline std::string records(const std::vector<Answer>& answers) {
  std::string out;
  for (const Answer& a : answers) out += a.label + a.recorded;
  return out;
}

// The file name suffix of role n.
inline const std::string& suffix(int role) { return application_form().roles.at(static_cast<std::size_t>(role - 1)).suffix; }

}  // namespace golden
