#include "settings/host_settings.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ini.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include "settings/build_defaults.h"

namespace {

// ---------------------------------------------------------------- values

// A value that came from outside, fit to be quoted in a message.
std::string quoted(std::string_view value) {
  constexpr std::size_t SHOWN = 40;
  std::string shown;
  for (char c : value.substr(0, SHOWN)) shown += c >= 0x20 && c < 0x7F ? c : '?';
  if (value.size() > SHOWN) shown += "...";
  return "'" + shown + "'";
}

bool printable_ascii(std::string_view value) {
  for (char c : value)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

// A text that the screen shows: code page 437 holds ASCII as it is, and
// anything else would need a guess at the file's encoding.
std::string screen_text(std::string_view key, std::string_view value, std::size_t cells, std::string_view where) {
  if (!printable_ascii(value))
    throw std::string(key) + " may hold printable ASCII only (letters, digits, spaces, punctuation)";
  if (value.size() > cells)
    throw std::string(key) + " is " + std::to_string(value.size()) + " characters long; " + std::string(where) +
        " has room for " + std::to_string(cells);
  return std::string(value);
}

// ddd-ddd-dddd: the two separators are drawn as middle dots, so any
// character but a digit will do.
std::string phone(std::string_view key, std::string_view value) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  bool good = value.size() == 12 && printable_ascii(value);
  for (std::size_t k = 0; good && k < value.size(); ++k) good = (k == 3 || k == 7) ? !digit(value[k]) : digit(value[k]);
  if (!good)
    throw std::string(key) + " must be three digits, a separator, three digits, a separator and four digits " +
        "(like 555-014-2600), not " + quoted(value);
  return std::string(value);
}

int whole_number(std::string_view key, std::string_view value, int lowest, int highest) {
  int number = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  bool digits_only = !value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos;
  if (!digits_only || error != std::errc() || end != value.data() + value.size() || number < lowest || number > highest)
    throw std::string(key) + " must be a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest) +
        ", not " + quoted(value);
  return number;
}

// A command line for a shell: it may hold anything but control characters,
// which no line of the file can carry whole anyway.
std::string command_line(std::string_view key, std::string_view value) {
  for (char c : value)
    if ((c >= 0 && c < 0x20) || c == 0x7F) throw std::string(key) + " holds a control character";
  return std::string(value);
}

// A day: longer than any caller sits at a screen, and far from overflowing
// anything that counts it in milliseconds.
constexpr int MAX_IDLE_SECONDS = 86400;
constexpr int MAX_SESSIONS = 10000;
// A day, as for the idle limit.
constexpr int MAX_SESSION_MINUTES = 24 * 60;

// ---------------------------------------------------------------- keys

// One line per key, in the order of the sample file: how its value is
// checked and stored, and how it is shown again. A check that refuses a
// value throws what is wrong with it, as a string.
struct Key {
  std::string_view name;
  void (*set)(HostSettings&, std::string_view key, std::string_view value);
  std::string (*get)(const HostSettings&);
};

const Key KEYS[] = {
    {"board_name",
     [](HostSettings& s, std::string_view k, std::string_view v) {
       s.board_name = screen_text(k, v, BOARD_NAME_CELLS, "the send-to screen");
     },
     [](const HostSettings& s) { return s.board_name; }},
    {"board_label",
     [](HostSettings& s, std::string_view k, std::string_view v) {
       s.board_label = screen_text(k, v, BOARD_LABEL_CELLS, "the send-to screen");
     },
     [](const HostSettings& s) { return s.board_label; }},
    {"board_phone", [](HostSettings& s, std::string_view k, std::string_view v) { s.board_phone = phone(k, v); },
     [](const HostSettings& s) { return s.board_phone; }},
    {"logon_user",
     [](HostSettings& s, std::string_view k, std::string_view v) {
       s.logon_user = screen_text(k, v, LOGON_CELLS, "the send-to screen");
     },
     [](const HostSettings& s) { return s.logon_user; }},
    {"logon_password",
     [](HostSettings& s, std::string_view k, std::string_view v) {
       s.logon_password = screen_text(k, v, LOGON_CELLS, "the send-to screen");
     },
     [](const HostSettings& s) { return s.logon_password; }},
    {"portfolio_to",
     [](HostSettings& s, std::string_view k, std::string_view v) {
       s.portfolio_to = screen_text(k, v, PORTFOLIO_TO_CELLS, "its row");
     },
     [](const HostSettings& s) { return s.portfolio_to; }},
    {"idle_seconds",
     [](HostSettings& s, std::string_view k, std::string_view v) { s.idle_seconds = whole_number(k, v, 0, MAX_IDLE_SECONDS); },
     [](const HostSettings& s) { return std::to_string(s.idle_seconds); }},
    {"idle_warning_seconds",
     [](HostSettings& s, std::string_view k, std::string_view v) {
       s.idle_warning_seconds = whole_number(k, v, 0, MAX_IDLE_SECONDS);
     },
     [](const HostSettings& s) { return std::to_string(s.idle_warning_seconds); }},
    {"max_sessions",
     [](HostSettings& s, std::string_view k, std::string_view v) { s.max_sessions = whole_number(k, v, 1, MAX_SESSIONS); },
     [](const HostSettings& s) { return std::to_string(s.max_sessions); }},
    {"max_sessions_per_address",
     [](HostSettings& s, std::string_view k, std::string_view v) {
       s.max_sessions_per_address = whole_number(k, v, 0, MAX_SESSIONS);
     },
     [](const HostSettings& s) { return std::to_string(s.max_sessions_per_address); }},
    {"max_session_minutes",
     [](HostSettings& s, std::string_view k, std::string_view v) {
       s.max_session_minutes = whole_number(k, v, 0, MAX_SESSION_MINUTES);
     },
     [](const HostSettings& s) { return std::to_string(s.max_session_minutes); }},
    {"on_arrival", [](HostSettings& s, std::string_view k, std::string_view v) { s.on_arrival = command_line(k, v); },
     [](const HostSettings& s) { return s.on_arrival; }},
    {"non_ansi",
     [](HostSettings& s, std::string_view k, std::string_view v) {
       if (v != "plain" && v != "refuse") throw std::string(k) + " must be plain or refuse, not " + quoted(v);
       s.refuse_non_ansi = v == "refuse";
     },
     [](const HostSettings& s) { return std::string(s.refuse_non_ansi ? "refuse" : "plain"); }},
};

const Key* find_key(std::string_view name) {
  for (const Key& key : KEYS)
    if (key.name == name) return &key;
  return nullptr;
}

// ---------------------------------------------------------------- reading

// inih does the splitting, the trimming and the comments; the file is fed to
// it line by line from here, so that every refusal knows its line.
struct Parse {
  std::string_view rest;
  int line = 0;  // the line inih has last been given
  HostSettings settings;
  std::map<std::string, int, std::less<>> seen;  // key, its line
  std::optional<std::string> problem;            // the first, on `line`
};

void fail(Parse& parse, std::string problem) {
  if (!parse.problem) parse.problem = std::move(problem);
}

// inih's reader, fgets-like. A line longer than inih's buffer would come to
// it in pieces, the tail of a value read as a line of its own, so such a
// line is refused instead, and so are sections, which this file has none of.
char* next_line(char* out, int room, void* stream) {
  Parse& parse = *static_cast<Parse*>(stream);
  if (parse.rest.empty() || parse.problem) return nullptr;
  std::size_t end = parse.rest.find('\n');
  std::string_view line = parse.rest.substr(0, end == std::string_view::npos ? parse.rest.size() : end + 1);
  parse.rest.remove_prefix(line.size());
  ++parse.line;
  std::string_view text = line.substr(0, line.find_last_not_of("\r\n") + 1);
  const std::size_t longest = static_cast<std::size_t>(room) - 2;  // the line feed and the NUL
  if (text.size() > longest) {
    fail(parse, "the line is longer than " + std::to_string(longest) + " characters");
    return nullptr;
  }
  if (text.find('\0') != std::string_view::npos) {
    fail(parse, "the line holds a NUL byte");
    return nullptr;
  }
  std::size_t first = text.find_first_not_of(" \t");
  if (first != std::string_view::npos && text[first] == '[') {
    fail(parse, "sections are not used here: write key = value lines only");
    return nullptr;
  }
  // The line's own end, however many carriage returns it had, is one line
  // feed: what is handed over fits `room` whatever the file holds.
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\n';
  out[text.size() + 1] = '\0';
  return out;
}

int on_value(void* user, const char* section, const char* name, const char* value) {
  Parse& parse = *static_cast<Parse*>(user);
  const std::string_view key = name;
  const Key* known = find_key(key);
  if (*section != '\0') {  // behind a byte-order mark, where the reader did not see it
    fail(parse, "sections are not used here: write key = value lines only");
    return 0;
  }
  if (key.empty()) {
    fail(parse, "a value with no key before its =");
    return 0;
  }
  if (known == nullptr) {
    fail(parse, "unknown key " + quoted(key));
    return 0;
  }
  if (auto earlier = parse.seen.find(key); earlier != parse.seen.end()) {
    fail(parse, std::string(key) + " is set twice (first on line " + std::to_string(earlier->second) + ")");
    return 0;
  }
  parse.seen.emplace(key, parse.line);
  try {
    known->set(parse.settings, key, value);
  } catch (const std::string& problem) {
    fail(parse, problem);
    return 0;
  }
  return 1;
}

// The idle limit's warning comes before its end, or not at all.
void check_idle(const Parse& parse, const std::string& file) {
  const HostSettings& s = parse.settings;
  if (s.idle_seconds == 0 || s.idle_warning_seconds == 0 || s.idle_warning_seconds < s.idle_seconds) return;
  int line = 0;
  for (const char* key : {"idle_seconds", "idle_warning_seconds"})
    if (auto at = parse.seen.find(key); at != parse.seen.end()) line = std::max(line, at->second);
  throw SettingsError(file, line,
                      "idle_warning_seconds (" + std::to_string(s.idle_warning_seconds) +
                          ") must be less than idle_seconds (" + std::to_string(s.idle_seconds) + "), or 0 for no warning");
}

// The whole file, or nothing when `may_be_missing` and it is not there. A
// pipe or a device must not hold the program up before its first screen.
std::optional<std::string> read_settings_file(const std::string& path, bool may_be_missing) {
  constexpr std::size_t LARGEST = 64 * 1024;
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT && may_be_missing) return std::nullopt;
    throw SettingsError(path, 0, std::string("cannot be read: ") + std::strerror(errno));
  }
  struct stat status {};
  std::string text;
  std::string problem;
  if (fstat(fd, &status) != 0) {
    problem = std::string("cannot be read: ") + std::strerror(errno);
  } else if (!S_ISREG(status.st_mode)) {
    problem = "is not a regular file";
  } else {
    text.resize(LARGEST + 1);
    std::size_t got = 0;
    while (got < text.size()) {
      ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) problem = std::string("cannot be read: ") + std::strerror(errno);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    if (got > LARGEST) problem = "is larger than " + std::to_string(LARGEST / 1024) + " KiB";
  }
  ::close(fd);
  if (!problem.empty()) throw SettingsError(path, 0, problem);
  return text;
}

HostSettings run_settings_now = default_host_settings(false);

}  // namespace

SettingsError::SettingsError(const std::string& file, int line, const std::string& problem)
    : std::runtime_error(file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + problem),
      file_(file),
      line_(line),
      problem_(problem) {}

std::string settings_error_line(const SettingsError& error) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string line;
  for (unsigned char c : std::string_view(error.what())) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      line += static_cast<char>(c);
    } else {
      line += "\\x";
      line += HEX[c >> 4];
      line += HEX[c & 0xF];
    }
  }
  return line;
}

HostSettings default_host_settings(bool hosted) {
  HostSettings settings;
  settings.hosted = hosted;
  settings.board_name = build_defaults::BOARD_NAME;
  settings.board_label = build_defaults::BOARD_LABEL;
  settings.board_phone = build_defaults::BOARD_PHONE;
  settings.logon_user = build_defaults::LOGON_USER;
  settings.logon_password = build_defaults::LOGON_PASSWORD;
  settings.idle_seconds = hosted ? 600 : 0;
  // One key an idle period must not hold a seat for ever, nor one address
  // every line.
  settings.max_session_minutes = hosted ? 60 : 0;
  settings.max_sessions_per_address = hosted ? 4 : 0;
  return settings;
}

HostSettings parse_host_settings(std::string_view text, const std::string& file, HostSettings defaults) {
  // Debian's inih takes these at run time. Off: a value continued on an
  // indented line, and a ';' inside a value taken as a comment, either of
  // which would quietly change a command line. The first fault is the one
  // told.
  ini_allow_multiline = false;
  ini_allow_inline_comments = false;
  ini_stop_on_first_error = true;
  Parse parse;
  parse.rest = text;
  parse.settings = std::move(defaults);
  int first_fault = ini_parse_stream(next_line, &parse, on_value, &parse);
  if (parse.problem) throw SettingsError(file, parse.line, *parse.problem);
  if (first_fault > 0) throw SettingsError(file, first_fault, "expected key = value (or a # comment)");
  if (first_fault < 0) throw SettingsError(file, 0, "cannot be parsed (out of memory)");
  check_idle(parse, file);
  return parse.settings;
}

HostSettings load_host_settings(bool hosted, const std::string& config_file) {
  HostSettings defaults = default_host_settings(hosted);
  if (!hosted && config_file.empty()) return defaults;
  const std::string path = config_file.empty() ? DEFAULT_SETTINGS_FILE : config_file;
  std::optional<std::string> text = read_settings_file(path, config_file.empty());
  if (!text) return defaults;
  return parse_host_settings(*text, path, std::move(defaults));
}

HostSettings load_host_settings_from_environment() {
  const char* hosted = std::getenv("MORVEX_HOSTED");
  const char* config = std::getenv("MORVEX_CONFIG");
  return load_host_settings(hosted != nullptr && std::string_view(hosted) == "1", config != nullptr ? config : "");
}

std::vector<SettingLine> setting_lines(const HostSettings& settings) {
  std::vector<SettingLine> lines;
  for (const Key& key : KEYS) lines.push_back({key.name, key.get(settings)});
  return lines;
}

const HostSettings& run_settings() { return run_settings_now; }
void install_run_settings(HostSettings settings) { run_settings_now = std::move(settings); }
