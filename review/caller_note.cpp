#include "review/caller_note.h"

#include <algorithm>

#include "review/file_reading.h"

namespace review {

std::vector<NoteLine> caller_lines(const DropFile& drop) {
  return {
      {"drop_file", drop_file_kind_name(drop.kind)},
      {"node", drop.node > 0 ? std::to_string(drop.node) : ""},
      {"alias", drop.alias},
      {"real_name", drop.real_name},
      {"bbs", drop.bbs},
      {"time_left_seconds", std::to_string(drop.time_left_seconds)},
      {"ansi", drop.ansi ? "yes" : "no"},
  };
}

std::string caller_note_text(const DropFile& drop) {
  std::string text;
  for (const NoteLine& line : caller_lines(drop))
    text += std::string(line.key) + " =" + (line.value.empty() ? "" : " " + line.value) + "\n";
  return text;
}

CallerNote parse_caller_note(std::string_view bytes) {
  CallerNote note;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
    // The space belongs to the separator, so an empty value written as `alias =` still parses. The
    // first match splits the line: `bbs = A = B` gives `A = B`.
    const std::size_t equals = line.find(" =");
    if (equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, equals);
    std::string_view value = line.substr(equals + 2);
    if (value.starts_with(' ')) value.remove_prefix(1);
    if (key == "alias") note.alias = value;
    if (key == "real_name") note.real_name = value;
    if (key == "bbs") note.bbs = value;
    // An empty value passes this test, and longer numbers are cut to nine digits.
    if (key == "node" && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
      note.node = value.substr(0, 9);
  }
  return note;
}

std::optional<CallerNote> read_caller_note(const std::filesystem::path& session) {
  FileRead file;
  std::string why;
  if (!read_file(session / CALLER_NOTE, file, why)) return std::nullopt;
  return parse_caller_note(file.bytes);
}

}  // namespace review
