#include "tests/oracles/application_file_check.h"

#include "tests/support/application_form.h"

namespace {

// The questionnaires come from the fixture, not from the form, so that a
// label dropped or reordered there is caught here.
const std::string& header_on_disk() {
  static const std::string bytes = on_disk(application_header_text());
  return bytes;
}

const std::string& essay_heading_on_disk() {
  static const std::string bytes = on_disk(essay_heading_text());
  return bytes;
}

// Walks the bytes along the questions; stops at the first thing out of place.
class Reader {
 public:
  // Keeps a view and a reference, so the bytes and the result must outlive the reader.
  Reader(std::string_view bytes, ApplicationRead& result) : bytes_(bytes), result_(result) {}

  bool at_end() const { return pos_ == bytes_.size(); }
  bool failed() const { return !result_.error.empty(); }
  void fail(std::string why) {
    // Only the first fault is kept; a later one is usually a consequence of it.
    if (result_.error.empty()) result_.error = why + " (at byte " + std::to_string(pos_) + ")";
  }

  bool expect(std::string_view what, const std::string& name) {
    // Near the end substr gives fewer bytes, which then compare unequal, so a cut-off label fails
    // here too.
    if (bytes_.substr(pos_, what.size()) != what) {
      fail("expected " + name);
      return false;
    }
    pos_ += what.size();
    return true;
  }

  // False once the file has ended (or failed); the caller stops there.
  bool questions(const std::vector<FormQuestion>& forms, bool follow_ups) {
    for (const FormQuestion& form : forms) {
      if (at_end()) return false;
      // The line break belongs to the label after it, not to the answer before it. The very first
      // label has none, as it follows the header directly.
      std::string leading = result_.records.empty() ? "" : (follow_ups ? "\r\n\t" : "\r\n");
      if (!expect(leading + form.label, "the label \"" + form.label + "\"")) return false;
      RecordRead& record = result_.records.emplace_back();
      record.label = form.label;
      record.yes_no = form.yes_no;
      if (form.yes_no ? !yes_no_answer(record) : !typed_answer(record)) return false;
      // Only a small "y" opens the follow-ups. They append to the same records, which may move
      // them, so record must not be used after this call.
      if (form.yes_no && record.answer == "y" && !questions(form.follow_ups, true)) return false;
    }
    return true;
  }

 private:
  bool typed_answer(RecordRead& record) {
    std::size_t end = bytes_.find("\r\n", pos_);
    if (end == std::string_view::npos) end = bytes_.size();
    record.answer = std::string(bytes_.substr(pos_, end - pos_));
    // An empty answer counts as given only if something follows it; at the end of the file the
    // question was merely shown.
    record.answered = !record.answer.empty() || end < bytes_.size();
    // Stops before the CR LF, which the next label or the essay heading expects.
    pos_ = end;
    if (record.answer.size() > static_cast<std::size_t>(TYPED_ANSWER_MAX)) fail("a typed answer over 39 characters");
    for (unsigned char c : record.answer)
      if (!is_stored_text(c)) fail("a control byte " + std::to_string(c) + " in a typed answer");
    return !failed();
  }

  // One key's byte; a line feed key reaches the disk as CR LF, and no label
  // or essay block begins with a bare LF, so CR LF here is that key.
  bool yes_no_answer(RecordRead& record) {
    if (at_end()) return false;
    record.answered = true;
    if (bytes_.substr(pos_, 2) == "\r\n") {
      record.answer = "\n";
      pos_ += 2;
    } else {
      record.answer = std::string(1, bytes_[pos_++]);
    }
    return true;
  }

  std::string_view bytes_;
  ApplicationRead& result_;
  std::size_t pos_ = 0;

 public:
  void essay() {
    if (!expect(essay_heading_on_disk(), "the essay heading")) return;
    EssayBlock block;
    for (std::string& line : block) {
      std::string_view rest = bytes_.substr(pos_);
      // Each line takes 76 + 2 = 78 bytes; the size is checked first so that a short rest is a
      // fault.
      if (rest.size() < ESSAY_LINE_LENGTH + 2 || rest.substr(ESSAY_LINE_LENGTH, 2) != "\r\n")
        return fail("an essay line that is not 76 characters and CR LF");
      line = std::string(rest.substr(0, ESSAY_LINE_LENGTH));
      for (unsigned char c : line)
        if (!is_stored_text(c)) return fail("a byte " + std::to_string(c) + " in the essay that is not text");
      pos_ += ESSAY_LINE_LENGTH + 2;
    }
    // Set only after the last line has passed, so a partial essay never reaches the result.
    result_.essay = block;
    if (!at_end()) fail("bytes after the essay block");
  }
};

}  // namespace

std::string_view role_suffix(int role) {
  const std::vector<RoleForm>& roles = application_form().roles;
  return role >= 1 && role <= static_cast<int>(roles.size()) ? std::string_view(roles[role - 1].suffix) : "";
}

int role_of_file_name(std::string_view name) {
  if (name.size() < 3 || name[0] < 'a' || name[0] > 'z' || name[1] < 'a' || name[1] > 'z') return 0;
  for (int role = 1; role <= static_cast<int>(application_form().roles.size()); ++role)
    if (name.substr(2) == role_suffix(role)) return role;
  return 0;
}

std::string expected_file_name(std::string_view line, int role) {
  auto lowered = [&](std::size_t i) -> char {
    // Past the end this gives a zero byte, which is no letter: "Jo" gives "jo", but "J" or "4x"
    // gives "xx".
    char c = i < line.size() ? line[i] : '\0';
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
  };
  char first = lowered(0), second = lowered(1);
  bool letters = first >= 'a' && first <= 'z' && second >= 'a' && second <= 'z';
  return (letters ? std::string{first, second} : std::string("xx")) + std::string(role_suffix(role));
}

ApplicationRead read_application_file(std::string_view name, std::string_view bytes) {
  ApplicationRead result;
  result.role = role_of_file_name(name);
  if (result.role == 0) {
    result.error = "not an application file name: " + std::string(name);
    return result;
  }
  Reader reader(bytes, result);
  if (!reader.expect(header_on_disk(), "the header")) return result;
  if (reader.at_end()) {
    reader.fail("no first label after the header");
    return result;
  }
  const ApplicationForm& form = application_form();
  // The role's questions are read only if the common ones were all asked. The index is within
  // range because role 0 has already returned.
  bool complete = reader.questions(form.common, false) && reader.questions(form.roles[result.role - 1].questions, false);
  if (reader.failed()) return result;
  // Every question was asked: only a whole essay block may follow. Otherwise
  // the file ended within the questions.
  if (complete) {
    result.all_questions_answered = true;
    if (!reader.at_end()) reader.essay();
  }
  return result;
}
