// What a screen reader is given to read in the plain run: lines of text. A
// run of box or shade characters (or of dashes, dots, spaces) is read out
// one by one, and a control byte other than the line end and the bell is
// noise or worse, so neither may stand in it.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

// "" when every line of `output` is readable text: printable ASCII, lines
// ended by CR LF, the bell alone besides, and no run of more than three
// identical characters that are no letters. Else what is wrong, and where.
inline std::string plain_text_fault(std::string_view output) {
  int line = 1;
  char run_of = 0;
  int run = 0;
  for (std::size_t i = 0; i < output.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(output[i]);
    const std::string where = " in line " + std::to_string(line);
    if (c == '\r') {
      if (i + 1 >= output.size() || output[i + 1] != '\n') return "a CR without its LF" + where;
      continue;
    }
    if (c == '\n') {
      if (i == 0 || output[i - 1] != '\r') return "an LF without its CR" + where;
      ++line;
      run = 0;
      continue;
    }
    if (c == '\a') continue;
    if (c < 0x20 || c > 0x7E) return "the byte " + std::to_string(c) + where;
    if (std::isalpha(c)) {
      run = 0;
      continue;
    }
    run = c == static_cast<unsigned char>(run_of) && run > 0 ? run + 1 : 1;
    run_of = static_cast<char>(c);
    if (run > 3) return "a run of '" + std::string(1, static_cast<char>(c)) + "'" + where;
  }
  return "";
}
