// The words of the closing screens, which the plain run says as lines.
#pragma once

#include <string_view>

#include "form/roles.h"

namespace closing_words {

constexpr std::string_view THANKS = "Thank you for completing your application to Morvex.";
constexpr std::string_view PORTFOLIO_1 = "In order to get a better idea of your abilities, we require you to include";
constexpr std::string_view PORTFOLIO_2 = "with this application a portfolio of your work.";
constexpr std::string_view SEND_TO = "Please send your complete application to:";
// Under the door wrapper the application is in the group's spool already.
constexpr std::string_view HOSTED_PORTFOLIO_1 = "In order to get a better idea of your abilities, please send a portfolio";
constexpr std::string_view HOSTED_PORTFOLIO_2 = "of your work to:";
constexpr std::string_view RECEIVED = "Your application has been received and is with Morvex now.";
constexpr std::string_view FOR_QUESTIONS = "For questions:";

}  // namespace closing_words

// Whether role number `role`'s applicants send their work along (the role
// table says: artists, musicians, writers and coders).
constexpr bool asks_for_portfolio(int role) {
  return role >= 1 && role <= ROLE_COUNT && ROLES[role - 1].asks_for_portfolio;
}
