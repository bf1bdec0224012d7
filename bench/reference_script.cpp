#include "bench/reference_script.h"

#include <string>
#include <string_view>

#include "screen/scripted_console.h"
#include "tests/support/application_form.h"

namespace {

struct Builder {
  std::vector<ScriptKey> keys;
  void key(std::uint8_t code, bool essay = false) { keys.push_back({{false, code}, essay}); }
  void extended(std::uint8_t scan_code) { keys.push_back({{true, scan_code}, false}); }
  void type(std::string_view text, bool essay = false) {
    for (char c : text) key(static_cast<std::uint8_t>(c), essay);
  }
  void line(std::string_view text) {
    type(text);
    key(KEY_ENTER);
  }
};

// Answers as a quick applicant gives them: typed answers end with Enter, a
// yes/no question takes one key.
void common_questions(Builder& b) {
  for (std::string_view answer : {"Ann Other", "annie", "1975-04-01", "555-0100", "", "1 Main St", "Springfield",
                                  "USA", "ann@example.org", "486-33", "14.4k", "VGA 640x480"})
    b.line(answer);
  b.type("y");  // SysOp: four more questions
  for (std::string_view answer : {"The Pit", "555-0199", "28.8k", "none"}) b.line(answer);
  b.type("n");  // no programming experience
  b.type("n");  // no other group
}

// A yes/no question answered no; the typed ones numbered in turn.
void role_questions(Builder& b, int role) {
  int typed = 0;
  for (const FormQuestion& question : application_form().roles[static_cast<std::size_t>(role - 1)].questions)
    question.yes_no ? b.type("n") : b.line("answer " + std::to_string(++typed));
}

const std::string_view ESSAY_ROWS[] = {
      "I have been drawing since I was nine.",
      "Mostly ANSI, some VGA, and lately a little tracked music too.",
      "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
      "",
      "I would like to join because the group's work is the best I know.",
};

// An essay over five rows: a full row moves on to the next by itself, the
// others end with Enter.
void essay(Builder& b) {
  for (std::string_view row : ESSAY_ROWS) {
    b.type(row, true);
    if (row.size() != 67) b.key(KEY_ENTER);
  }
  b.key(KEY_CTRL_Z);
}

}  // namespace

std::vector<ScriptKey> reference_script() {
  Builder b;
  // A few moves along the menu, wrapping both ways, back to the artist.
  b.extended(scan::LEFT);
  b.extended(scan::LEFT);
  b.extended(scan::RIGHT);
  b.extended(scan::RIGHT);
  for (int role = 1; role <= static_cast<int>(application_form().roles.size()); ++role) {
    if (role > 1) b.extended(scan::RIGHT);  // the menu comes back on the role just done
    b.key(KEY_ENTER);
    b.line("ab");
    common_questions(b);
    role_questions(b, role);
    essay(b);
    b.key(' ');  // the send-to screen
  }
  b.key(KEY_ESC);
  return b.keys;
}

std::vector<ScriptKey> plain_reference_script() {
  Builder b;
  for (int role = 1; role <= 6; ++role) {
    b.line(std::to_string(role));
    b.line("ab");
    common_questions(b);
    role_questions(b, role);
    for (std::string_view row : ESSAY_ROWS)
      if (!row.empty()) {
        b.type(row, true);
        b.key(KEY_ENTER);
      }
    b.key(KEY_ENTER);
    b.key(' ');  // "Press any key"
  }
  b.type("q");
  return b.keys;
}

std::string terminal_bytes(KeyEvent key) {
  if (!key.extended) return std::string(1, static_cast<char>(key.code));
  switch (key.code) {
    case scan::LEFT: return "\x1b[D";
    case scan::RIGHT: return "\x1b[C";
    case scan::UP: return "\x1b[A";
    case scan::DOWN: return "\x1b[B";
    case scan::HOME: return "\x1b[H";
    case scan::END: return "\x1b[F";
    default: return "";
  }
}
