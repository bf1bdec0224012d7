// The application file as the tests expect it, from fixtures written out by
// hand in tests/support/fixtures: the header, the essay heading and the
// questionnaires as the file shows them. The tests, the oracles and the
// benchmark's script all take the format from here, never from a copy of
// their own, and never from the program's tables, which are what they check.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

struct FormQuestion {
  std::string label;  // as the file has it, ": " included
  bool yes_no = false;
  std::vector<FormQuestion> follow_ups;  // typed, asked after a "y"
};

struct RoleForm {
  std::string suffix;  // "-art.app" ...
  std::vector<FormQuestion> questions;
};

struct ApplicationForm {
  std::vector<FormQuestion> common;
  std::vector<RoleForm> roles;  // role n is roles[n - 1], in the order of the menu's buttons
};

// Read once from the fixture; a fixture that breaks its own format throws.
const ApplicationForm& application_form();

// How many questions of role n's own are typed (its follow-ups not counted).
int typed_question_count(int role);

// The header and the essay heading in code page 437 with bare line feeds, as
// the program writes them before they reach the disk.
const std::string& application_header_text();
const std::string& essay_heading_text();

// Text as it stands on disk: every line feed becomes CR LF.
std::string on_disk(std::string_view text);
