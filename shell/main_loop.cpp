#include "shell/main_loop.h"

#include <algorithm>

#include "form/application_failure.h"
#include "form/application_name.h"
#include "form/directory_hold.h"
#include "form/questionnaires.h"
#include "screen/console.h"
#include "screen/pc_vocabulary.h"
#include "shell/credits.h"
#include "shell/menu.h"
#include "shell/plain_run.h"

namespace {

// What a key at the menu does.
enum class MenuAction { next_role, previous_role, start_role, farewell, bell };

struct MenuKey {
  int first;
  int second;  // the scan code of an extended key; -1 for any, or for none
  MenuAction action;
};

// Walked top to bottom; the first row that matches wins.
constexpr MenuKey MENU_KEYS[] = {
    {KEY_EXTENDED, scan::RIGHT, MenuAction::next_role},
    {KEY_EXTENDED, scan::LEFT, MenuAction::previous_role},
    {KEY_EXTENDED, -1, MenuAction::bell},
    {KEY_ENTER, -1, MenuAction::start_role},
    {KEY_SPACE, -1, MenuAction::start_role},
    {KEY_ESC, -1, MenuAction::farewell},
};

MenuAction read_menu_key() {
  int charac = getch();
  int second = charac == KEY_EXTENDED ? getch() : -1;
  for (const MenuKey& key : MENU_KEYS)
    if (key.first == charac && (key.second == -1 || key.second == second)) return key.action;
  return MenuAction::bell;
}

// The suffix and its terminating NUL.
static_assert(std::ranges::all_of(ROLES, [](const Role& role) {
  return role.suffix.size() < std::tuple_size_v<decltype(FILE_EXT)>;
}), "a role's file-name suffix is longer than FILE_EXT holds");
}  // namespace

void start_role(const Role& role) {
  FILE_EXT.fill('\0');
  std::copy(role.suffix.begin(), role.suffix.end(), FILE_EXT.begin());
  try {
    FILL_OUT_ALL();
    FILL_OUT_ROLE(role);
  } catch (const ApplicationFailed& failure) {
    // Nothing more of this application can be kept: say so, then back to
    // the menu.
    show_application_failure(failure);
  }
}

void MAIN() {
  const DirectoryHold session;  // until the run ends, however it ends
  if (plain_console()) PLAIN_MAIN();
  STARTING_CREDITS();
  for (;;) {
    DRAW_MAIN();
    for (bool started = false; !started;) {
      draw_bar(BARNUM);
      switch (read_menu_key()) {
        case MenuAction::next_role: BARNUM = BARNUM == ROLE_COUNT ? 1 : BARNUM + 1; break;
        case MenuAction::previous_role: BARNUM = BARNUM == 1 ? ROLE_COUNT : BARNUM - 1; break;
        case MenuAction::bell: bell(); break;
        case MenuAction::farewell: CLOSE_UP();
        case MenuAction::start_role:
          start_role(ROLES[BARNUM - 1]);
          started = true;
          break;
      }
    }
  }
}
