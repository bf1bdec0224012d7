#include "terminal/terminal_profile.h"

#include <cctype>
#include <stdexcept>
#include <string>

namespace {

// `text` with '-' and '_' left out and in lowercase equals `canonical`, or
// contains it when `anywhere`.
bool names_utf8(std::string_view text, bool anywhere) {
  constexpr std::string_view CANONICAL = "utf8";
  std::string folded;
  for (char c : text)
    if (c != '-' && c != '_') folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return anywhere ? folded.find(CANONICAL) != std::string::npos : folded == CANONICAL;
}

}  // namespace

Charset charset_from_locale(std::string_view named_locale, bool loaded, std::string_view codeset) {
  if (named_locale.empty() || named_locale == "C" || named_locale == "POSIX") return Charset::ask_terminal;
  // "UTF-8", "utf8", "UTF8" ...: the codeset names glibc and others report.
  if (loaded) return names_utf8(codeset, false) ? Charset::utf8 : Charset::cp437;
  // "en_US.UTF-8", "de_DE.utf8" ... sent by a client to a host without it.
  return names_utf8(named_locale, true) ? Charset::utf8 : Charset::cp437;
}

Charset charset_from_probe(int column) { return column == 2 ? Charset::utf8 : Charset::cp437; }

std::optional<Charset> charset_from_setting(std::string_view value) {
  std::string folded;
  for (char c : value) folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (folded.empty() || folded == "auto") return std::nullopt;
  if (folded == "cp437") return Charset::cp437;
  if (names_utf8(folded, false)) return Charset::utf8;
  std::string shown;  // it came from outside: no control bytes of it go out
  for (char c : value.substr(0, 40)) shown += c >= 0x20 && c < 0x7F ? c : '?';
  throw std::invalid_argument("MORVEX_CHARSET must be cp437, utf8 or auto, not '" + shown + "'");
}

TerminalChoice choose_terminal_profile(bool utf8, bool output_is_terminal, std::string_view term,
                                       std::string_view colorterm, bool erase_takes_background, int entry_colours) {
  TerminalChoice choice;
  if (!utf8) {
    // A BBS hands the door's bytes to its callers' terminals as they are:
    // raw code page 437, their colour and cursor habits.
    choice.profile = {TerminalProfile::Glyphs::cp437, TerminalProfile::Colours::bbs, true, true, false};
    choice.utf8 = false;
    return choice;
  }
  choice.profile.glyphs = TerminalProfile::Glyphs::utf8;
  // Output that is no terminal of ours (a pipe to sshd without a pty, a
  // BBS's socket) may reach one whose line discipline is cooked and turns
  // LF into CR LF: rows are reached by cursor positioning alone there.
  choice.profile.absolute_rows = !output_is_terminal;
  choice.profile.erase_takes_background = erase_takes_background;
  if (colorterm == "truecolor" || colorterm == "24bit")
    choice.profile.colours = TerminalProfile::Colours::truecolor;
  else if (entry_colours >= 256 || term.find("256color") != std::string_view::npos)
    choice.profile.colours = TerminalProfile::Colours::indexed256;
  else
    choice.profile.colours = TerminalProfile::Colours::ansi16;
  return choice;
}
