// The roles an applicant can choose on the main menu, one row a role, in the
// order of the menu's buttons. Everything about a role comes from its row:
// the menu's buttons (their places worked out from the labels, shell/menu.cpp),
// which neighbours a move along the menu redraws, the questions asked, the
// application file's name, the reader's name for it and whether the closing
// screens ask for a portfolio.
//
// A new role is a row here, its questions in form/role_questions.h, and the
// test fixtures that show the menu and the questionnaires.
#pragma once

#include <iterator>
#include <span>
#include <string_view>

#include "form/role_questions.h"

struct Role {
  std::string_view label;               // the text of its menu button
  std::string_view name;                // as the plain run lists it
  std::string_view suffix;              // follows the abbreviation in the application file's name
  std::span<const Question> questions;  // asked after the common ones; the essay follows
  bool asks_for_portfolio;              // its applicants are asked to send their work along
};

// Role number n (1 to ROLE_COUNT), BARNUM's values, is ROLES[n - 1].
inline constexpr Role ROLES[] = {
    {"ARTIST", "Artist", "-art.app", ARTIST_QUESTIONS, true},
    {"MUSICIAN", "Musician", "-comp.app", MUSICIAN_QUESTIONS, true},
    {"WRITER", "Writer", "-lit.app", WRITER_QUESTIONS, true},
    {"CODER", "Coder", "-code.app", CODER_QUESTIONS, true},
    {"COURIER", "Courier", "-cour.app", COURIER_QUESTIONS, false},
    {"DISTRO SITE", "Distribution site", "-site.app", DIST_QUESTIONS, false},
};

inline constexpr int ROLE_COUNT = static_cast<int>(std::size(ROLES));
