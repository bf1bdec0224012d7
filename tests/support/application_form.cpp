#include "tests/support/application_form.h"

#include <optional>
#include <stdexcept>

#include "terminal/cp437.h"
#include "tests/support/fixture_file.h"

namespace {

std::string fixture(const std::string& name) { return read_fixture(name); }

// The fixtures are UTF-8 text, so that their glyphs can be read; the file
// holds the code page 437 code of each.
std::string cp437_from_utf8(const std::string& text, const std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the length; 0 marks a byte that cannot begin a character.
    int length = lead < 0x80 ? 1 : lead >> 5 == 0x6 ? 2 : lead >> 4 == 0xE ? 3 : lead >> 3 == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) throw std::runtime_error(name + ": not UTF-8");
    if (length == 1) {
      out += text[i++];
      continue;
    }
    // Keeps the lead byte's payload bits, and each further byte adds six. For E2 96 91 the mask is
    // 0x0F: 2, then 0x96, then 0x2591.
    char32_t code_point = lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) code_point = code_point << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    std::optional<std::uint8_t> code = cp437_text_from_unicode(code_point);
    if (!code) throw std::runtime_error(name + ": a character code page 437 does not have");
    out += static_cast<char>(*code);
    i += length;
  }
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

ApplicationForm read_questionnaires() {
  const std::string name = "questionnaires.txt";
  const std::string text = fixture(name);
  ApplicationForm form;
  std::vector<FormQuestion>* section = nullptr;
  std::size_t line_number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    ++line_number;
    auto fail = [&](const std::string& why) {
      throw std::runtime_error(name + ":" + std::to_string(line_number) + ": " + why);
    };
    if (trimmed(line).empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      std::string_view title = trimmed(line);
      if (title.back() != ']') fail("a section title without its ]");
      std::string_view heading = title.substr(1, title.size() - 2);
      if (heading == "common") {
        section = &form.common;
      } else {
        form.roles.push_back({std::string(heading), {}});
        section = &form.roles.back().questions;
      }
      continue;
    }
    std::size_t bar = line.find('|');
    if (section == nullptr || bar == std::string_view::npos) fail("a question outside a section, or without its bar");
    std::string_view kind = trimmed(line.substr(0, bar));
    std::string_view label = line.substr(bar + 1);
    if (!label.empty() && label.back() == '\r') label.remove_suffix(1);
    if (label.empty() || label.back() != ':') fail("a label that does not end in its colon");
    FormQuestion question{std::string(label) + " ", kind == "yes-no", {}};
    if (kind == "follow-up") {
      if (section->empty() || !section->back().yes_no) fail("a follow-up that follows no yes-no question");
      section->back().follow_ups.push_back(question);
    } else if (kind == "typed" || kind == "yes-no") {
      section->push_back(question);
    } else {
      fail("a kind that is neither typed, yes-no nor follow-up");
    }
  }
  if (form.roles.empty() || form.common.empty()) throw std::runtime_error(name + ": the common questions and the roles' own");
  return form;
}

}  // namespace

const ApplicationForm& application_form() {
  static const ApplicationForm form = read_questionnaires();
  return form;
}

int typed_question_count(int role) {
  int count = 0;
  // Role 1 is the first; for 0 the cast wraps to a huge index and at() throws.
  for (const FormQuestion& question : application_form().roles.at(static_cast<std::size_t>(role - 1)).questions)
    count += !question.yes_no;
  return count;
}

const std::string& application_header_text() {
  static const std::string text = cp437_from_utf8(fixture("application_header.txt"), "application_header.txt");
  return text;
}

const std::string& essay_heading_text() {
  static const std::string text = cp437_from_utf8(fixture("essay_heading.txt"), "essay_heading.txt");
  return text;
}

std::string on_disk(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Expects bare line feeds: a CR LF passed in would come out as CR CR LF.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}
