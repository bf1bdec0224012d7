#include "screen/terminal/terminal_profile.h"

#include <cctype>

namespace {

// "UTF-8", "utf8", "UTF8" ...: the codeset names glibc and others report.
bool is_utf8_codeset(std::string_view codeset) {
  std::string_view canonical = "utf8";
  std::size_t next = 0;
  for (char c : codeset) {
    if (c == '-' || c == '_') continue;
    if (next == canonical.size() || std::tolower(static_cast<unsigned char>(c)) != canonical[next]) return false;
    ++next;
  }
  return next == canonical.size();
}

}  // namespace

TerminalChoice choose_terminal_profile(std::string_view codeset, std::string_view term, std::string_view colorterm) {
  TerminalChoice choice;
  if (!is_utf8_codeset(codeset)) {
    // A BBS hands the door's bytes to its callers' terminals as they are:
    // raw code page 437, their colour and cursor habits, their keys.
    choice.profile = {TerminalProfile::Glyphs::cp437, TerminalProfile::Colours::bbs, true, true};
    choice.utf8 = false;
    choice.bbs_keys = true;
    return choice;
  }
  choice.profile.glyphs = TerminalProfile::Glyphs::utf8;
  if (colorterm == "truecolor" || colorterm == "24bit")
    choice.profile.colours = TerminalProfile::Colours::truecolor;
  else if (term.find("256color") != std::string_view::npos)
    choice.profile.colours = TerminalProfile::Colours::indexed256;
  else
    choice.profile.colours = TerminalProfile::Colours::ansi16;
  return choice;
}
