#include "review/review_output.h"

#include <algorithm>
#include <array>
#include <ctime>

#include "essay/essay_capture.h"
#include "form/application_file.h"
#include "review/safe_text.h"

namespace review {

namespace {

// UTC, as the session directories are named.
std::string time_text(std::time_t when, const char* pattern) {
  std::tm parts{};
  gmtime_r(&when, &parts);
  char text[32];
  // strftime returns 0 when the result does not fit the 32 bytes, and the buffer's contents are
  // then unspecified, so a question mark stands in. The longest pattern used here takes 20
  // characters for a four-digit year.
  return std::strftime(text, sizeof text, pattern, &parts) > 0 ? std::string(text) : std::string("?");
}

// These spellings are for scripts and hold no spaces, unlike those of ending_text. The switch has
// no default, so a compiler can warn when an Ending is added; the return after it only serves a
// value outside the enumeration.
std::string ending_key(const Application& application) {
  switch (application.ending) {
    case Ending::saved: return "saved";
    case Ending::no_essay: return "no_essay";
    case Ending::cut_short: return "cut_short";
  }
  return "cut_short";
}

// The form's own text: its line feeds and tabs are the layout, every other
// byte its glyph.
std::string form_text(std::string_view bytes) {
  std::string text;
  // The conversion goes byte by byte because cp437_glyphs would turn a line feed or tab into its
  // picture and lose the layout.
  for (char c : bytes) text += c == '\n' || c == '\t' ? std::string(1, c) : cp437_glyphs(std::string_view(&c, 1));
  return text;
}

// Widens each char to one code point, which is right only below 0x80. Code page 437 bytes must go
// through cp437_text instead.
std::u32string ascii(std::string_view text) { return std::u32string(text.begin(), text.end()); }
std::string json_ascii(std::string_view text) { return json_string(ascii(text)); }
std::string json_cp437(std::string_view bytes) { return json_string(cp437_text(bytes)); }
// An answer that was never given becomes null, while one given but left blank stays an empty
// string, so a script can tell them apart.
std::string json_optional_cp437(const std::optional<std::string>& bytes) {
  return bytes ? json_cp437(*bytes) : std::string("null");
}

// The members the list and show share, without the braces.
std::string summary_members(const Listed& listed) {
  const Arrival& arrival = listed.arrival;
  const Application& application = listed.application;
  std::string json;
  json += "\"file\": " + json_string(path_text(arrival.path.native()));
  // An arrival lying directly in the spool has an empty session, written as null.
  json += ", \"session\": " + (arrival.session.empty() ? std::string("null") : json_string(path_text(arrival.session)));
  json += ", \"when\": " + json_ascii(time_text(arrival.when, "%Y-%m-%dT%H:%M:%SZ"));
  // Tells a script how far to rely on the time: it was parsed from the session's name, or it is
  // only the file's modification time.
  json += ", \"when_from\": " + json_ascii(arrival.when_from_session ? "session" : "file");
  json += ", \"archived\": " + std::string(arrival.archived ? "true" : "false");
  // Role number 0 means that no role is known, so both the name and the number become null.
  json += ", \"role\": " + (application.role ? json_ascii(role_name(application.role)) : std::string("null"));
  json += ", \"role_number\": " + (application.role ? std::to_string(application.role) : std::string("null"));
  json += ", \"abbreviation\": " +
          (application.abbreviation.empty() ? std::string("null") : json_ascii(application.abbreviation));
  json += ", \"real_name\": " + json_optional_cp437(common_answer(application, REAL_NAME));
  json += ", \"handle\": " + json_optional_cp437(common_answer(application, HANDLE));
  json += ", \"record_count\": " + std::to_string(application.records.size());
  json += ", \"ending\": " + json_ascii(ending_key(application));
  json += ", \"cut_short_at\": " +
          (application.ending == Ending::cut_short ? json_ascii(stopped_at(application)) : std::string("null"));
  json += ", \"bbs_caller\": ";
  if (const std::optional<CallerNote>& caller = listed.caller) {
    // The node goes in without quotes, as a JSON number, so a non-empty node must already be the
    // text of one. The other three members are quoted and escaped.
    json += "{\"alias\": " + json_cp437(caller->alias) + ", \"real_name\": " + json_cp437(caller->real_name) +
            ", \"bbs\": " + json_cp437(caller->bbs) +
            ", \"node\": " + (caller->node.empty() ? std::string("null") : caller->node) + "}";
  } else {
    json += "null";
  }
  return json;
}

// The record's question pointer is followed unchecked, so it must be set.
std::string record_json(const Record& record) {
  const Question& question = *record.question;
  std::string json = "{\"field\": " + json_ascii(field_name(question));
  json += ", \"follow_up\": " + std::string(record.follow_up ? "true" : "false");
  if (question.kind == AnswerKind::typed) {
    json += ", \"kind\": \"typed\", \"answer\": " + json_cp437(record.answer);
  } else {
    // The key's byte, and what the form made of it: only y is yes.
    json += ", \"kind\": \"yes_no\", \"answer\": " + (record.answer.empty() ? "null" : json_cp437(record.answer));
    json += ", \"yes\": " + std::string(answered_yes(record) ? "true" : "false");
  }
  return json + "}";
}

// The caller as the BBS knows them, for the list: the alias, else the real
// name, and the node.
std::string bbs_user(const std::optional<CallerNote>& caller) {
  if (!caller) return "";
  std::string user = cp437_glyphs(caller->alias.empty() ? caller->real_name : caller->alias);
  // Alias "Ace" on node "3" gives "Ace @3"; without a node the name stands alone.
  return caller->node.empty() ? user : user + " @" + caller->node;
}

// The second number is the zero-based place of BBS USER. It must move along with the heading in
// list_text and the entry in list_row if columns are reordered.
constexpr std::size_t LIST_COLUMNS = 9, BBS_USER_COLUMN = 7;
using ListRow = std::array<std::string, LIST_COLUMNS>;

// The entries must keep the order of the headings in list_text, since only position ties them
// together. A role or abbreviation that is not known shows as a question mark, an answer not given
// as an empty cell. Names and paths are converted here, before any width is measured, so a line
// feed in one cannot split the row.
ListRow list_row(const Listed& listed) {
  const Application& application = listed.application;
  const std::optional<std::string> name = common_answer(application, REAL_NAME);
  const std::optional<std::string> handle = common_answer(application, HANDLE);
  return {time_text(listed.arrival.when, "%Y-%m-%d %H:%M:%S"),
          application.role ? role_name(application.role) : "?",
          application.abbreviation.empty() ? "?" : application.abbreviation,
          name ? cp437_glyphs(*name) : "",
          handle ? cp437_glyphs(*handle) : "",
          std::to_string(application.records.size()),
          ending_text(application),
          bbs_user(listed.caller),
          printable_path(listed.arrival.path.native())};
}

}  // namespace

// For a cut-short application the place comes from stopped_at, the same source as cut_short_at in
// the JSON, so the two views agree.
std::string ending_text(const Application& application) {
  switch (application.ending) {
    case Ending::saved: return "saved";
    case Ending::no_essay: return "no essay";
    case Ending::cut_short: return "cut short at " + stopped_at(application);
  }
  return {};
}

std::string list_text(const std::vector<Listed>& listed) {
  // The heading is an ordinary first row, so it counts towards the widths and still appears when
  // there are no applications.
  std::vector<ListRow> rows = {{"WHEN (UTC)", "ROLE", "AB", "NAME", "HANDLE", "RECORDS", "ENDING", "BBS USER", "FILE"}};
  for (const Listed& one : listed) rows.push_back(list_row(one));
  std::array<std::size_t, LIST_COLUMNS> widths{};
  for (const ListRow& row : rows)
    for (std::size_t column = 0; column < LIST_COLUMNS; ++column)
      widths[column] = std::max(widths[column], display_width(row[column]));
  // Only a BBS writes caller.txt: other hosts' lists go without the column.
  const bool callers = std::any_of(listed.begin(), listed.end(), [](const Listed& one) { return one.caller.has_value(); });
  std::string text;
  for (const ListRow& row : rows) {
    std::string line;
    for (std::size_t column = 0; column < LIST_COLUMNS; ++column) {
      // The column is skipped for the heading too, as both come through this loop.
      if (column == BBS_USER_COLUMN && !callers) continue;
      line += row[column];
      // Pads to the widest entry plus two spaces: in a column 6 wide, "Ace" gets 6 - 3 + 2 = 5.
      // The subtraction cannot wrap below zero because widths holds the maximum over these same
      // rows. The last column gets no padding, which avoids trailing spaces.
      if (column + 1 < LIST_COLUMNS) line += std::string(widths[column] - display_width(row[column]) + 2, ' ');
    }
    text += line + "\n";
  }
  return text;
}

std::string list_json(const std::vector<Listed>& listed) {
  std::string json = "[";
  // The separator comes before each object, so no comma follows the last one, which JSON forbids.
  // An empty list comes out as "[]".
  for (std::size_t i = 0; i < listed.size(); ++i) json += (i ? ",\n " : "\n ") + ("{" + summary_members(listed[i]) + "}");
  return json + (listed.empty() ? "]\n" : "\n]\n");
}

std::string show_text(const Application& application) {
  // The form's own text (header, labels, heading) has only line feeds and
  // tabs among its controls; the answers and the essay show every byte as
  // its glyph.
  std::string text = form_text(application_header());
  for (const Record& record : application.records) {
    text += form_text(record.question->leading) + form_text(record.question->label);
    text += cp437_glyphs(record.answer);
  }
  // A saved application gets the heading even with no essay lines, and so does one that stopped in
  // the essay before its first line. One that stopped at an earlier question does not.
  if (application.ending == Ending::saved || !application.essay.empty() || application.stopped_in_essay) {
    text += form_text(essay_heading());
    for (const std::string& line : application.essay) text += cp437_glyphs(line) + "\n";
  }
  // After an answer the text can end in mid-line; this closes that line.
  if (!text.ends_with('\n')) text += '\n';
  return text;
}

std::optional<CallerNote> caller_of(const Arrival& arrival) {
  // Without a session the parent directory is not a session's, so no note is looked for there.
  // Within one, scan_spool goes only one level down, so the file's parent is the session
  // directory.
  if (arrival.session.empty()) return std::nullopt;
  return read_caller_note(arrival.path.parent_path());
}

std::string caller_text(const CallerNote& caller) {
  std::string text = "BBS caller: " + cp437_glyphs(caller.alias);
  // The label already ends in a space, so another is added only after an alias. With everything
  // present the line reads like "BBS caller: Ace (Real Name), node 3, Board".
  if (!caller.real_name.empty()) text += (caller.alias.empty() ? "" : " ") + ("(" + cp437_glyphs(caller.real_name) + ")");
  if (!caller.node.empty()) text += ", node " + caller.node;
  if (!caller.bbs.empty()) text += ", " + cp437_glyphs(caller.bbs);
  return text + "\n\n";
}

std::string show_json(const Listed& shown) {
  const Application& application = shown.application;
  std::string json = "{" + summary_members(shown) + ",\n \"records\": [";
  for (std::size_t i = 0; i < application.records.size(); ++i)
    json += (i ? ",\n  " : "\n  ") + record_json(application.records[i]);
  json += application.records.empty() ? "]" : "\n ]";
  json += ",\n \"essay\": ";
  // An essay with no lines is null unless the application was saved, when it is an empty array.
  // One that stopped in the essay before its first line is therefore null too, and cut_short_at
  // tells it apart.
  if (application.essay.empty() && application.ending != Ending::saved) {
    json += "null";
  } else {
    json += "[";
    for (std::size_t i = 0; i < application.essay.size(); ++i)
      json += (i ? ",\n  " : "\n  ") + json_cp437(application.essay[i]);
    json += "\n ]";
  }
  return json + "\n}\n";
}

}  // namespace review
