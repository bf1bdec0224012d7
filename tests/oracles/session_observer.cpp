#include "tests/oracles/session_observer.h"

#include <fstream>
#include <iterator>
#include <map>

#include "form/application_name.h"
#include "screen/pc_vocabulary.h"

namespace {

constexpr int FIELD_COLUMN = 20, FIELD_ROW = 15, BAR_ROW = 13, RULE_ROW = 14;

constexpr std::string_view ABBREVIATION_QUESTION = "Please give a two-letter abbreviation to be known by:";
constexpr std::string_view YES_NO_QUESTIONS[] = {
    "Are you a SysOp?",
    "Do you have any programming experience?",
    "Are you currently part of another art group?",
    "Do you pay for Long Distance calls?",
};
constexpr std::string_view THANK_YOU = "Thank you for completing your application";
constexpr std::string_view FAILURE_PROMPT = "Press any key to return to the menu.";
constexpr std::string_view ESSAY_PROMPT = "Now, tell us why you want to join Morvex";

// The question screen waiting at a yes/no question: the cursor on the first
// dot, the answer box's upper rule whole, and one of the four questions
// alone on row 13. The essay box never looks like this: its side lines
// stand on row 13.
bool waits_at_yes_no(const TextScreen& screen) {
  if (screen.cursor != CursorPos{FIELD_COLUMN, FIELD_ROW}) return false;
  for (int x = FIELD_COLUMN; x < FIELD_COLUMN + 40; ++x)
    if (cell_character(screen.cells[cell_index(RULE_ROW, x)]) != 0xC4) return false;
  std::string bar = trimmed_row_text(screen, BAR_ROW);
  for (std::string_view question : YES_NO_QUESTIONS)
    if (bar == question) return true;
  return false;
}

bool shows_text(const TextScreen& screen, std::string_view text) {
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    const Cell* line = screen.cells + row * SCREEN_COLUMNS;
    for (std::size_t x = 0; x + text.size() <= static_cast<std::size_t>(SCREEN_COLUMNS); ++x) {
      std::size_t k = 0;
      while (k < text.size() && cell_character(line[x + k]) == static_cast<std::uint8_t>(text[k])) ++k;
      if (k == text.size()) return true;
    }
  }
  return false;
}

// The essay rows as the capture writes them: columns 0-75 of rows 12-22;
// in the box's editable area (rows 13-21, columns 7-73) every text code as
// it stands, elsewhere anything but printable ASCII as a space.
EssayBlock essay_on_screen(const TextScreen& screen) {
  EssayBlock block;
  for (int i = 0; i < ESSAY_BLOCK_LINES; ++i) {
    int row = 12 + i;
    for (int x = 0; x < ESSAY_LINE_LENGTH; ++x) {
      auto c = cell_character(screen.cells[cell_index(row, x)]);
      bool editable = row >= 13 && row <= 21 && x >= 7 && x <= 73;
      bool kept = editable ? is_stored_text(c) : c >= 0x20 && c <= 0x7E;
      block[static_cast<std::size_t>(i)] += kept ? static_cast<char>(c) : ' ';
    }
  }
  return block;
}

std::string printable(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c <= 0x7E) {
      out += static_cast<char>(c);
    } else {
      static const char hex[] = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The records of `file` against what `app` accepted.
std::string compare(const ApplicationRead& file, const AcceptedApplication& app) {
  std::size_t line = 0, key = 0;
  for (std::size_t i = 0; i < file.records.size(); ++i) {
    const RecordRead& record = file.records[i];
    bool last = i + 1 == file.records.size();
    std::string where = "record " + std::to_string(i + 1) + " (" + std::string(record.label) + "): ";
    if (!record.yes_no) {
      if (line < app.lines.size()) {
        if (record.answer != app.lines[line])
          return where + "recorded \"" + printable(record.answer) + "\", accepted \"" + printable(app.lines[line]) + "\"";
        ++line;
      } else if (!last || !record.answer.empty()) {
        return where + "recorded \"" + printable(record.answer) + "\" but no line was accepted";
      }
      continue;
    }
    if (!record.answered) {
      if (!last) return where + "no answer, yet more records follow";
      continue;
    }
    // One key a question: an extended key is recorded as 0, and none of it
    // answers the next one.
    if (key >= app.yes_no_keys.size()) return where + "a key recorded that was never taken at a yes/no question";
    KeyEvent k = app.yes_no_keys[key++];
    std::uint8_t expected = k.extended ? 0 : k.code;
    if (static_cast<std::uint8_t>(record.answer[0]) != expected)
      return where + "recorded byte " + std::to_string(static_cast<std::uint8_t>(record.answer[0])) + ", key was " +
             std::to_string(expected);
  }
  if (line != app.lines.size()) return std::to_string(app.lines.size() - line) + " accepted lines not recorded";
  if (key != app.yes_no_keys.size()) return std::to_string(app.yes_no_keys.size() - key) + " yes/no keys not recorded";
  if (file.essay) {
    if (!app.essay) return "an essay block, but Ctrl-Z was never pressed";
    for (int i = 0; i < ESSAY_BLOCK_LINES; ++i)
      if ((*file.essay)[static_cast<std::size_t>(i)] != (*app.essay)[static_cast<std::size_t>(i)])
        return "essay line " + std::to_string(i + 1) + " is \"" + (*file.essay)[static_cast<std::size_t>(i)] +
               "\", the screen held \"" + (*app.essay)[static_cast<std::size_t>(i)] + "\"";
  }
  if (app.thanked && !file.essay) return "thanked for an application whose file has no essay";
  return {};
}

}  // namespace

std::string trimmed_row_text(const TextScreen& screen, int row) {
  std::string text;
  for (int x = 0; x < SCREEN_COLUMNS; ++x) text += static_cast<char>(cell_character(screen.cells[cell_index(row, x)]));
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

SessionObserver::SessionObserver(ScriptedConsole& console) {
  console.on_present = [this](const TextScreen& screen, WaitKind kind) { presented(screen, kind); };
  console.on_key = [this](KeyEvent key) { took(key); };
}

void SessionObserver::presented(const TextScreen& screen, WaitKind kind) {
  ++presentations_;
  if (++presentations_since_key_ > MAX_PRESENTATIONS_PER_KEY) throw ProgramEnd{HANG_STATUS};
  bool delay_begins = kind == WaitKind::delay && wait_ != WaitKind::delay;
  wait_ = kind;
  at_yes_no_ = kind == WaitKind::key && waits_at_yes_no(screen);
  if (kind == WaitKind::delay) {
    // A swept line keeps its characters from its first frame to its last,
    // so a look at the first frame and now and then one more will see it.
    if ((delay_begins || delay_presentations_ % 16 == 0) && !applications_.empty() && shows_text(screen, THANK_YOU))
      applications_.back().thanked = true;
    ++delay_presentations_;
  }
  if (kind == WaitKind::key && !applications_.empty() && trimmed_row_text(screen, 17) == FAILURE_PROMPT) {
    AcceptedApplication& app = applications_.back();
    app.failure_shown = true;
    app.failure_text =
        trimmed_row_text(screen, 12) + " " + trimmed_row_text(screen, 14) + " " + trimmed_row_text(screen, 15);
  }
}

void SessionObserver::took(KeyEvent key) {
  ++keys_taken_;
  presentations_since_key_ = 0;
  if (wait_ == WaitKind::line) {
    // The line input's own rules: text up to 39 characters, Backspace takes
    // one back, Enter ends the line, everything else changes nothing.
    if (key.extended) return;
    if (key.code == KEY_ENTER) return line_ended();
    if (key.code == KEY_BACKSPACE) {
      if (!line_.empty()) line_.pop_back();
    } else if (is_stored_text(key.code) && line_.size() < static_cast<std::size_t>(TYPED_ANSWER_MAX)) {
      line_ += static_cast<char>(key.code);
    }
    return;
  }
  line_.clear();
  if (applications_.empty()) return;
  if (at_yes_no_) applications_.back().yes_no_keys.push_back(key);

  // Past the abbreviation, the only key waits but the yes/no questions are
  // the essay editor's (and the failure notice's, which ends the
  // application): the first Ctrl-Z there is the one that saves. Later ones
  // are pressed at the menu or the closing screens.
  AcceptedApplication& app = applications_.back();
  if (wait_ == WaitKind::key && !key.extended && key.code == KEY_CTRL_Z && !at_yes_no_ && !app.essay &&
      !app.failure_shown)
    app.essay = essay_on_screen(text_screen);
}

void SessionObserver::run_ended(const TextScreen& screen) {
  if (applications_.empty() || wait_ != WaitKind::key || at_yes_no_) return;
  AcceptedApplication& app = applications_.back();
  if (app.essay || app.failure_shown || !shows_text(screen, ESSAY_PROMPT)) return;
  // The box's inside, rows 13-21 and columns 7-73, is blank until typed in.
  for (int row = 13; row <= 21; ++row)
    for (int x = 7; x <= 73; ++x)
      if (cell_character(screen.cells[row * SCREEN_COLUMNS + x]) != ' ') {
        app.essay = essay_on_screen(screen);
        return;
      }
}

void SessionObserver::line_ended() {
  std::string line = std::move(line_);
  line_.clear();
  if (trimmed_row_text(text_screen, BAR_ROW) == ABBREVIATION_QUESTION) {
    AcceptedApplication& app = applications_.emplace_back();
    app.role = BARNUM;
    app.file_name = expected_file_name(line, BARNUM);
    return;
  }
  if (!applications_.empty()) applications_.back().lines.push_back(std::move(line));
}

std::string SessionObserver::verify_directory(const std::filesystem::path& dir, bool files_may_fail) const {
  // The last application of each name is the one its file must hold.
  std::map<std::string, const AcceptedApplication*> last_of_name;
  for (const AcceptedApplication& app : applications_) last_of_name[app.file_name] = &app;
  std::map<std::string, bool> seen;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    // The fault tests keep their own files hidden.
    if (files_may_fail && name[0] == '.') continue;
    auto app = last_of_name.find(name);
    if (app == last_of_name.end()) return "a file no application named: " + printable(name);
    if (!entry.is_regular_file()) {
      if (files_may_fail) continue;
      return name + " is not a regular file";
    }
    seen[name] = true;
    // What a failed application's file holds is not promised here; the
    // fault tests look at it themselves.
    if (files_may_fail && app->second->failure_shown) continue;
    ApplicationRead file = read_application_file(name, file_bytes(entry.path()));
    if (!file.error.empty()) return name + ": " + file.error;
    if (file.role != app->second->role) return name + ": named for role " + std::to_string(file.role);
    if (app->second->failure_shown) return name + ": a failure was shown";
    std::string why = compare(file, *app->second);
    if (!why.empty()) return name + ": " + why;
  }
  for (const auto& [name, app] : last_of_name)
    if (!seen.count(name) && !(files_may_fail && app->failure_shown)) return "no file for application " + name;
  return {};
}
