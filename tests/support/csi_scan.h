// The terminal's bytes split into what is shown and the escape sequences
// around it, for tests that count or forbid sequences. A CSI runs from its
// ESC [ to its final byte (0x40-0x7E); any other escape is ESC and one byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct EscapeSequence {
  std::size_t at;          // where its ESC stands in the output
  bool csi;                // ESC [ ... final
  std::string parameters;  // of a CSI: the bytes between ESC [ and the final
  char final = '\0';       // of a CSI; '\0' when the output ends first
  std::string bytes;       // the whole sequence, ESC included
};

struct ScannedOutput {
  std::string text;  // the bytes outside escape sequences
  std::vector<EscapeSequence> sequences;
};

inline ScannedOutput scan_output(std::string_view out) {
  ScannedOutput scanned;
  for (std::size_t k = 0; k < out.size(); ++k) {
    if (out[k] != '\x1b') {
      scanned.text.push_back(out[k]);
      continue;
    }
    EscapeSequence sequence{k, false, "", '\0', ""};
    std::size_t end = k + 1;
    if (end < out.size() && out[end] == '[') {
      sequence.csi = true;
      ++end;
      while (end < out.size() && (out[end] < 0x40 || out[end] > 0x7E)) ++end;
      sequence.parameters = std::string(out.substr(k + 2, end - (k + 2)));
      if (end < out.size()) sequence.final = out[end];
    }
    sequence.bytes = std::string(out.substr(k, end - k + 1));
    scanned.sequences.push_back(std::move(sequence));
    k = end;
  }
  return scanned;
}

// How many CSIs end in `final` (SGR: 'm').
inline int csi_count(std::string_view out, char final) {
  int count = 0;
  for (const EscapeSequence& sequence : scan_output(out).sequences) count += sequence.csi && sequence.final == final;
  return count;
}

// Whether `out` holds ESC [ digits `final`: a CSI with numbers only, no
// private marker and no second parameter.
inline bool has_csi(std::string_view out, char final) {
  for (const EscapeSequence& sequence : scan_output(out).sequences)
    if (sequence.csi && sequence.final == final &&
        sequence.parameters.find_first_not_of("0123456789") == std::string::npos)
      return true;
  return false;
}
