#include "form/application_failure.h"

#include <string_view>

#include "screen/console.h"
#include "screen/text_memory.h"

namespace {

// Centred on `row`; text past the row's end is cut, never wrapped.
void centred(std::string_view text, int row, std::uint8_t attribute) {
  if (text.size() > static_cast<std::size_t>(SCREEN_COLUMNS)) text = text.substr(0, SCREEN_COLUMNS);
  unsigned x = static_cast<unsigned>((SCREEN_COLUMNS - static_cast<int>(text.size())) / 2);
  for (char c : text) {
    auto byte = static_cast<std::uint8_t>(c);
    // A file name or system message may hold bytes the screen would draw as stray glyphs or
    // controls, so each becomes '?'.
    CHARPUT(byte >= 0x20 && byte <= 0x7E ? byte : '?', attribute, x++, static_cast<unsigned>(row));
  }
}

}  // namespace

void show_application_failure(const ApplicationFailed& failure) {
  if (plain_console()) {
    write_plain_line();
    write_plain_line(failure.headline);
    write_plain_line(failure.detail);
    if (!failure.advice.empty()) write_plain_line(failure.advice);
    write_plain("Press any key to return to the menu. ");
    bell();
    read_key_press();
    write_plain_line();
    return;
  }
  CLEAR_BOTTOM();
  centred(failure.headline, 12, LIGHT_RED);
  centred(failure.detail, 14, LIGHT_GREY);
  if (!failure.advice.empty()) centred(failure.advice, 15, LIGHT_GREY);
  centred("Press any key to return to the menu.", 17, DARK_GREY);
  CURSOR_AT(0, 24);
  bell();
  read_key_press();
}
