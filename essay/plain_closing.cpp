#include "essay/plain_closing.h"

#include <string>

#include "essay/closing_words.h"
#include "form/application_name.h"
#include "screen/console.h"

namespace {

// The contact block of the send-to picture, a line for each of its rows.
// The phone's separators are middle dots there; here a hyphen says them.
void say_contact_block(const HostSettings& settings) {
  std::string phone = settings.board_phone;
  for (std::size_t k : {std::size_t{3}, std::size_t{7}})
    if (k < phone.size()) phone[k] = '-';
  write_plain_line(settings.board_name + ", " + settings.board_label);
  write_plain_line("Phone: " + phone);
  write_plain_line("Logon using username: " + settings.logon_user + ", password: " + settings.logon_password);
}

}  // namespace

void say_closing_words(const HostSettings& settings) {
  using namespace closing_words;
  write_plain_line();
  write_plain_line(THANKS);
  if (asks_for_portfolio(BARNUM)) {
    if (!settings.hosted) {
      write_plain_line(PORTFOLIO_1);
      write_plain_line(PORTFOLIO_2);
    } else if (!settings.portfolio_to.empty()) {
      write_plain_line(HOSTED_PORTFOLIO_1);
      write_plain_line(std::string(HOSTED_PORTFOLIO_2) + " " + settings.portfolio_to);
    }
  }
  write_plain_line();
  if (settings.hosted) {
    write_plain_line(RECEIVED);
    write_plain_line(FOR_QUESTIONS);
  } else {
    write_plain_line(SEND_TO);
  }
  say_contact_block(settings);
  write_plain_line();
  write_plain("Press any key to return to the menu. ");
  read_key_press();
  write_plain_line();
}
