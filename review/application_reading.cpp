#include "review/application_reading.h"

#include <span>

#include "essay/essay_capture.h"
#include "form/application_file.h"
#include "form/question_tables.h"
#include "form/roles.h"

namespace review {

namespace {

// The file as it was written: each CR LF on disk back to the one line feed
// the program wrote. The program writes no line feed without its CR, so a
// bare one means the file was made some other way.
std::optional<std::string> as_written(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') return std::nullopt;
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      text += '\n';
      ++i;
    } else {
      text += bytes[i];
    }
  }
  return text;
}

// The role whose suffix ends the name, with the two letters before it.
int role_of_name(std::string_view name, std::string& abbreviation) {
  auto letter = [](char c) { return c >= 'a' && c <= 'z'; };
  if (name.size() < 3 || !letter(name[0]) || !letter(name[1])) return 0;
  for (int role = 1; role <= ROLE_COUNT; ++role) {
    if (name.substr(2) == ROLES[role - 1].suffix) {
      abbreviation = std::string(name.substr(0, 2));
      return role;
    }
  }
  return 0;
}

// Walks the text along the questions, the way they were asked: a yes/no
// answer of y opens its follow-ups.
class Walk {
 public:
  enum class Result { asked_all, file_ended, off_the_form };

  Walk(std::string_view text, Application& application) : text_(text), application_(application) {}

  Result questions(std::span<const Question> questions, bool follow_ups) {
    for (const Question& question : questions) {
      if (at_end()) return Result::file_ended;
      // A full disk can stop the file inside a label.
      if (stops_inside_label(question)) return Result::file_ended;
      if (!take_label(question)) return Result::off_the_form;
      Record& record = application_.records.emplace_back();
      record.question = &question;
      record.follow_up = follow_ups;
      if (question.kind == AnswerKind::typed) {
        // Line input stores no line end, so the line ends the answer.
        std::size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos) end = text_.size();
        record.answer = std::string(text_.substr(pos_, end - pos_));
        pos_ = end;
        continue;
      }
      // One key's byte, whatever it was; a line feed key among them.
      if (at_end()) return Result::file_ended;
      record.answer = std::string(1, text_[pos_++]);
      if (answered_yes(record)) {
        Result result = this->questions(question.follow_ups, true);
        if (result != Result::asked_all) return result;
      }
    }
    return Result::asked_all;
  }

  bool starts_with_label(const Question& question) const {
    std::string_view rest = text_.substr(pos_);
    return rest.starts_with(question.leading) && rest.substr(question.leading.size()).starts_with(question.label);
  }
  bool stops_inside_label(const Question& question) const {
    const std::string label = std::string(question.leading) + std::string(question.label);
    std::string_view rest = text_.substr(pos_);
    return rest.size() < label.size() && std::string_view(label).starts_with(rest);
  }
  bool at_end() const { return pos_ == text_.size(); }
  std::string_view rest() const { return text_.substr(pos_); }
  void skip(std::size_t n) { pos_ += n; }
  std::size_t records() const { return application_.records.size(); }

 private:
  bool take_label(const Question& question) {
    if (!starts_with_label(question)) return false;
    pos_ += question.leading.size() + question.label.size();
    return true;
  }

  std::string_view text_;
  Application& application_;
  std::size_t pos_ = 0;
};

std::string off_the_form(const Walk& walk) {
  return "record " + std::to_string(walk.records() + 1) + " is not the form's next question";
}

// The essay block after the last record: the heading, then 11 lines of 76
// characters. An empty string when it reads, else what is wrong.
std::string read_essay(Walk& walk, Application& application) {
  const std::string heading = essay_heading();
  std::string_view rest = walk.rest();
  if (!std::string_view(heading).starts_with(rest.substr(0, heading.size())))
    return "something other than the essay follows the last record";
  if (rest.size() < heading.size()) {
    application.stopped_in_essay = true;
    return {};
  }
  walk.skip(heading.size());
  for (int line = 0; line < CAPTURED_LINES; ++line) {
    rest = walk.rest();
    const std::size_t length = static_cast<std::size_t>(CAPTURED_LINE_LENGTH);
    std::size_t end = rest.find('\n');
    if (end == std::string_view::npos && rest.size() <= length) {
      application.stopped_in_essay = true;  // the file stops inside this line
      return {};
    }
    if (end != length) return "an essay line that is not 76 characters";
    application.essay.emplace_back(rest.substr(0, length));
    walk.skip(length + 1);
  }
  if (!walk.at_end()) return "more follows the essay block";
  application.ending = Ending::saved;
  return {};
}

}  // namespace

std::string_view field_name(const Question& question) {
  std::string_view name = question.label;
  while (!name.empty() && (name.back() == ' ' || name.back() == ':')) name.remove_suffix(1);
  return name;
}

bool answered_yes(const Record& record) { return record.answer == "y"; }

std::optional<std::string> common_answer(const Application& application, std::size_t common_index) {
  if (common_index >= COMMON_QUESTIONS.size()) return std::nullopt;
  for (const Record& record : application.records)
    if (record.question == &COMMON_QUESTIONS[common_index]) return record.answer;
  return std::nullopt;
}

std::string role_name(int role) {
  if (role < 1 || role > ROLE_COUNT) return {};
  std::string name(ROLES[role - 1].label);
  for (char& c : name) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return name;
}

Reading read_application(std::string_view file_name, std::string_view bytes) {
  Reading reading;
  if (bytes.size() > MAX_APPLICATION_BYTES) {
    reading.problem = "too large for an application";
    return reading;
  }
  const std::optional<std::string> text = as_written(bytes);
  if (!text) {
    reading.problem = "has line ends without CR";
    return reading;
  }
  const std::string header = application_header();
  if (!std::string_view(*text).starts_with(header)) {
    reading.problem = "does not begin with the application header";
    return reading;
  }

  Application application;
  application.role = role_of_name(file_name, application.abbreviation);
  Walk walk(std::string_view(*text).substr(header.size()), application);

  Walk::Result result = walk.questions(COMMON_QUESTIONS, false);
  if (result == Walk::Result::asked_all && application.role == 0) {
    // A name not of the form's making: the first role record tells.
    bool inside_a_label = false;
    for (int role = 1; role <= ROLE_COUNT && application.role == 0; ++role) {
      const Question& first = ROLES[role - 1].questions.front();
      if (walk.starts_with_label(first)) application.role = role;
      inside_a_label = inside_a_label || walk.stops_inside_label(first);
    }
    if (application.role == 0 && !walk.at_end() && !inside_a_label) result = Walk::Result::off_the_form;
  }
  if (result == Walk::Result::asked_all && application.role != 0)
    result = walk.questions(ROLES[application.role - 1].questions, false);

  switch (result) {
    case Walk::Result::off_the_form:
      reading.problem = off_the_form(walk);
      return reading;
    case Walk::Result::file_ended:
      application.ending = Ending::cut_short;
      break;
    case Walk::Result::asked_all:
      if (application.role == 0) {
        application.ending = Ending::cut_short;  // ended right after the common questions
      } else if (walk.at_end()) {
        application.ending = Ending::no_essay;
      } else if (std::string problem = read_essay(walk, application); !problem.empty()) {
        reading.problem = problem;
        return reading;
      }
      break;
  }
  reading.application = std::move(application);
  return reading;
}

std::string stopped_at(const Application& application) {
  if (application.stopped_in_essay) return "Essay";
  if (application.records.empty()) return "the header";
  return std::string(field_name(*application.records.back().question));
}

}  // namespace review
