// The six roles an applicant can choose on the main menu, in button order.
#pragma once

#include <string_view>

struct Role {
  std::string_view label;   // the text of its menu button
  std::string_view name;    // as the plain run lists it
  std::string_view suffix;  // appended to the abbreviation to name the file
  void (*questionnaire)();  // asked after the common questions
  void (*bar_drawing)();    // raises its button on the menu
};

constexpr int ROLE_COUNT = 6;

// Role number n (1-6) is ROLES[n - 1].
extern const Role ROLES[ROLE_COUNT];

// The button labels, known at compile time so that the button images can be.
constexpr std::string_view ROLE_LABELS[ROLE_COUNT] = {"ARTIST", "MUSICIAN", "WRITER", "CODER", "COURIER", "DISTRO SITE"};
