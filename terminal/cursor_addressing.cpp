#include "terminal/cursor_addressing.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "line/caller_environment.h"

namespace {

// The compiled format: six little-endian shorts (magic, the sizes of the
// names, booleans, numbers, string offsets and string table), then those
// sections. The extended-number format differs only in 4-byte numbers.
constexpr int MAGIC = 0432;
constexpr int MAGIC_32BIT_NUMBERS = 01036;
constexpr int CURSOR_ADDRESS = 10;  // "cup", the eleventh string capability
constexpr int BACK_COLOUR_ERASE = 28;  // "bce", the 29th boolean
constexpr int MAX_COLOURS = 13;        // "colors", the 14th number
constexpr std::size_t MAX_ENTRY = 1 << 16;

int short_at(std::string_view bytes, std::size_t at) {
  if (at + 2 > bytes.size()) return -1;
  return static_cast<std::uint8_t>(bytes[at]) | (static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

std::vector<std::string> search_directories() {
  std::vector<std::string> directories;
  if (std::string_view own = environment("TERMINFO"); !own.empty()) directories.emplace_back(own);
  if (std::string_view home = environment("HOME"); !home.empty()) directories.push_back(std::string(home) + "/.terminfo");
  std::string_view list = environment("TERMINFO_DIRS");
  while (!list.empty()) {
    std::size_t colon = list.find(':');
    if (std::string_view one = list.substr(0, colon); !one.empty()) directories.emplace_back(one);
    list = colon == std::string_view::npos ? std::string_view{} : list.substr(colon + 1);
  }
  for (const char* system : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) directories.emplace_back(system);
  return directories;
}

// A name from the caller's environment must stay a file name inside the
// database: no directories, no "..".
bool is_safe_name(std::string_view term) {
  return !term.empty() && term.size() < 256 && term.find('/') == std::string_view::npos && term[0] != '.';
}

// A number of the entry: a short, or a 4-byte one in the extended format;
// -1 when absent (0xFFFF, or 0xFFFFFFFF) or cut short.
long number_at(std::string_view bytes, std::size_t at, bool wide) {
  if (!wide) {
    int value = short_at(bytes, at);
    return value < 0 || value >= 0xFFFE ? -1 : value;
  }
  int low = short_at(bytes, at), high = short_at(bytes, at + 2);
  if (low < 0 || high < 0 || (high & 0x8000) != 0) return -1;
  return static_cast<long>(high) << 16 | low;
}

// Without an entry to read: the names whose entries in the database have no
// bce (GNU screen, tmux, the VT terminals, plain ANSI).
bool erase_takes_background_by_name(std::string_view term) {
  for (std::string_view prefix : {"screen", "tmux", "vt", "ansi"})
    if (term.substr(0, prefix.size()) == prefix) return false;
  return true;
}

}  // namespace

TerminfoFacts terminfo_facts_of_entry(std::string_view entry) {
  TerminfoFacts facts;
  int magic = short_at(entry, 0);
  if (magic != MAGIC && magic != MAGIC_32BIT_NUMBERS) return facts;
  int names = short_at(entry, 2), booleans = short_at(entry, 4), numbers = short_at(entry, 6),
      strings = short_at(entry, 8);
  if (names < 0 || booleans < 0 || numbers < 0 || strings < 0) return facts;
  std::size_t at = 12 + static_cast<std::size_t>(names);
  if (at + static_cast<std::size_t>(booleans) > entry.size()) return facts;  // cut short
  facts.erase_takes_background = booleans > BACK_COLOUR_ERASE && entry[at + BACK_COLOUR_ERASE] == 1;
  at += static_cast<std::size_t>(booleans);
  at += at % 2;  // the numbers start on an even byte
  bool wide = magic == MAGIC_32BIT_NUMBERS;
  if (numbers > MAX_COLOURS) facts.colours = static_cast<int>(number_at(entry, at + (wide ? 4 : 2) * MAX_COLOURS, wide));
  at += static_cast<std::size_t>(numbers) * (wide ? 4 : 2);
  if (strings <= CURSOR_ADDRESS) {
    facts.addressing = CursorAddressing::no;
    return facts;
  }
  int offset = short_at(entry, at + 2 * CURSOR_ADDRESS);
  if (offset < 0) return facts;  // cut short
  // 0xFFFF is absent, 0xFFFE cancelled.
  facts.addressing = offset >= 0xFFFE ? CursorAddressing::no : CursorAddressing::yes;
  return facts;
}

CursorAddressing cursor_addressing_of_entry(std::string_view entry) {
  return terminfo_facts_of_entry(entry).addressing;
}

CursorAddressing cursor_addressing(std::string_view term) { return terminfo_facts(term).addressing; }

TerminfoFacts terminfo_facts(std::string_view term) {
  TerminfoFacts unknown;
  unknown.erase_takes_background = erase_takes_background_by_name(term);
  if (term == "dumb") {
    unknown.addressing = CursorAddressing::no;
    return unknown;
  }
  if (!is_safe_name(term)) return unknown;
  std::string name(term);
  for (const std::string& directory : search_directories()) {
    // Read with the system's calls: an entry is a few kilobytes, and a
    // stream would set up its locale machinery for every session to read it.
    int file = open((directory + "/" + name[0] + "/" + name).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (file < 0) continue;
    std::string entry;
    char buffer[4096];
    ssize_t got = 0;
    while (entry.size() < MAX_ENTRY) {
      got = read(file, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      entry.append(buffer, static_cast<std::size_t>(got));
    }
    close(file);
    if (got < 0) return unknown;
    return terminfo_facts_of_entry(std::string_view(entry).substr(0, MAX_ENTRY));
  }
  return unknown;
}
