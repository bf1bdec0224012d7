// caller.txt: who a session's caller is on the BBS that ran the door, as
// its drop file says. The door wrapper keeps it beside the session's
// applications (never in them: an application file holds what the form
// wrote, byte for byte), so that the group can match an application to a
// user of the BBS.
//
//   drop_file = DOOR32.SYS
//   node = 3
//   alias = annie
//   real_name = Ann Other
//   bbs = Mystic 1.12 A48
//   time_left_seconds = 2700
//   ansi = yes
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/drop_file.h"

namespace review {

inline constexpr const char* CALLER_NOTE = "caller.txt";

struct NoteLine {
  std::string_view key;
  std::string value;  // the BBS's bytes, code page 437 as a rule; no control bytes
};

// caller.txt's lines for a drop file, in the order above.
std::vector<NoteLine> caller_lines(const DropFile& drop);
// caller.txt's whole text for a drop file: "key = value" lines, "key =" for
// none.
std::string caller_note_text(const DropFile& drop);

// What list and show tell of the caller. Read from a file anybody in the
// spool's group might have written: every value is shown through the code
// page's glyphs, never as the bytes themselves.
struct CallerNote {
  std::string alias;
  std::string real_name;
  std::string bbs;
  std::string node;  // digits, or empty
};

// caller.txt's text read back; keys it does not know are passed over.
CallerNote parse_caller_note(std::string_view bytes);

// The caller.txt of the session directory `session`, nothing when there is
// none or it cannot be read (a link, a pipe: not followed, not opened).
std::optional<CallerNote> read_caller_note(const std::filesystem::path& session);

}  // namespace review
