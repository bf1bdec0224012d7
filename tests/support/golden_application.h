// The files that whole applications must leave, built from the questions'
// labels and the answers a test types.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screen/pc_vocabulary.h"

namespace golden {

// The bytes on disk of text written with line feeds: every LF becomes CR LF.
inline std::string on_disk(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

inline const std::string HEADER = [] {
  const std::string rule = std::string(26, ' ') + std::string(28, '\xC4') + "\n";
  return rule + std::string(25, ' ') + "\xFA\xFE  Morvex Application 2.0  \xFE\xFA\n" + rule + "\n\n";
}();

// One answer as the script gives it, and the record it must leave.
struct Answer {
  std::string label;  // with its leading LF or LF TAB
  std::string keys;   // typed keys; for a yes/no question its one key
  std::string recorded;
};

inline Answer typed(std::string label, std::string text) { return {std::move(label), text + "\r", text}; }
inline Answer key(std::string label, char k) { return {std::move(label), std::string(1, k), std::string(1, k)}; }

inline std::vector<Answer> common(char sysop, char programmer, char group) {
  std::vector<Answer> a = {
      typed("Real Name           : ", "Ann Other"),     typed("\nHandle              : ", "annie"),
      typed("\nDoB                 : ", "1975-04-01"),   typed("\nData Phone #        : ", "555-0100"),
      typed("\nVoice Phone #       : ", ""),             typed("\nAddress [1/3]       : ", "1 Main St"),
      typed("\nAddress [2/3]       : ", "Springfield"),   typed("\nAddress [3/3]       : ", "USA"),
      typed("\nInternet Address    : ", "ann@example.org"), typed("\nType Of Computer    : ", "486-33"),
      typed("\nModem               : ", "14.4k"),         typed("\nVideo Card          : ", "VGA 640x480"),
      key("\nSysOp               : ", sysop),
  };
  if (sysop == 'y') {
    a.push_back(typed("\n\tBoard's Name            : ", "The Pit"));
    a.push_back(typed("\n\tBoard's Primary Phone # : ", "555-0199"));
    a.push_back(typed("\n\tBoard's Highest Speed   : ", "28.8k"));
    a.push_back(typed("\n\tNUP/Other Info          : ", "none"));
  }
  a.push_back(key("\nProgramming Experien: ", programmer));
  if (programmer == 'y') {
    a.push_back(typed("\n\tLanguage Most Fluent Wit: ", "C"));
    a.push_back(typed("\n\tOther Languages         : ", "Pascal, asm"));
  }
  a.push_back(key("\nPart Of Another Grou: ", group));
  if (group == 'y') a.push_back(typed("\n\tName Of Group And Positi: ", "None, yet"));
  return a;
}

inline std::vector<Answer> role_answers(int role, char courier_key = 'n') {
  auto labels = [](std::vector<std::string> ls) {
    std::vector<Answer> a;
    for (std::size_t i = 0; i < ls.size(); ++i) a.push_back(typed("\n" + ls[i], "answer " + std::to_string(i + 1)));
    return a;
  };
  switch (role) {
    case 1: return labels({"Time Doing Art      : ", "Types Of Art        : ", "Best Ansi/Vga/(?)   : ",
                           "Taken Art Classes   : ", "Time Takes To Draw  : "});
    case 2: return labels({"Instruments Played  : ", "Musical Experience  : ", "Time Composing      : ",
                           "Preferred Format    : "});
    case 3: return labels({"Are You Sane        : ", "Urges That Overtake : ", "Favorite Authors    : ",
                           "Often Gets Inspired : ", "Classes Taken       : ", "Best Piece          : "});
    case 4: return labels({"How Long Programming: ", "Programming Classes : ", "Effects Can Code    : ",
                           "Best Accomplishment : "});
    case 5: {
      std::vector<Answer> a = {key("\nPays For LD Calls   : ", courier_key)};
      if (courier_key == 'y') a.push_back(typed("\n\tWilling To Spend / Month: ", "$20"));
      return a;
    }
    default: return labels({"# Of Users          : ", "# Of LD Users       : ", "# Of Artists (est)  : ",
                            "Message Networks    : ", "BBS's Affiliations  : ", "Main Focus Of BBS   : ",
                            "Other Areas         : ", "# Of Nodes          : ", "Megs Of Storage     : ",
                            "Hide # In Lists     : "});
  }
}

// The essay block for text typed from column 7 of rows 13 onwards.
inline std::string essay_block(const std::vector<std::string>& rows) {
  std::string block = "\n\n" + std::string(34, ' ') + "\xFE Essay \xFE\n" + std::string(33, ' ') + std::string(12, '\xC4') + "\n";
  for (int row = 12; row <= 22; ++row) {
    std::string line(76, ' ');
    std::size_t i = static_cast<std::size_t>(row - 13);
    if (row >= 13 && row <= 21 && i < rows.size()) line.replace(7, rows[i].size(), rows[i]);
    block += line + "\n";
  }
  return block;
}

inline std::string records(const std::vector<Answer>& answers) {
  std::string out;
  for (const Answer& a : answers) out += a.label + a.recorded;
  return out;
}

inline const char* const SUFFIXES[7] = {"", "-art.app", "-comp.app", "-lit.app", "-code.app", "-cour.app", "-site.app"};

}  // namespace golden
