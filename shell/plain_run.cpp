#include "shell/plain_run.h"

#include <string>

#include "form/application_name.h"
#include "screen/console.h"
#include "screen/pc_vocabulary.h"
#include "shell/credits.h"
#include "shell/main_loop.h"
#include "form/roles.h"

namespace {

void say_credits() {
  write_plain_line("Morvex Application Generator");
  write_plain_line(std::string(CREDIT_TEXTS[0]) + ", " + std::string(CREDIT_TEXTS[1]) + " " +
                   std::string(CREDIT_TEXTS[2]));
}

void say_menu() {
  write_plain_line();
  write_plain_line("Apply as:");
  for (int n = 1; n <= ROLE_COUNT; ++n) write_plain_line(std::to_string(n) + ". " + std::string(ROLES[n - 1].name));
  write_plain_line("Q. Quit");
}

[[noreturn]] void say_farewell() {
  std::string words(THANK_YOU);
  words[0] = static_cast<char>(words[0] - 'a' + 'A');
  write_plain_line(words);
  end_program(0);
}

// A role's number, Q or Esc; every other key rings the bell and is waited
// past. The number is taken at once: an Enter typed after it is forgiven.
int read_choice() {
  write_plain("Your choice (1-" + std::to_string(ROLE_COUNT) + ", or Q to quit): ");
  for (;;) {
    int key = read_key_press();
    if (key >= '1' && key < '1' + ROLE_COUNT) {
      write_plain_line(std::string(1, static_cast<char>(key)));
      forgive_enter();
      return key - '0';
    }
    if (key == 'q' || key == 'Q' || key == KEY_ESC) {
      write_plain_line(key == KEY_ESC ? "" : "Q");
      return 0;
    }
    bell();
  }
}

}  // namespace

void PLAIN_MAIN() {
  say_credits();
  for (;;) {
    say_menu();
    int role = read_choice();
    if (role == 0) say_farewell();
    BARNUM = role;
    write_plain_line();
    start_role(ROLES[role - 1]);
  }
}
