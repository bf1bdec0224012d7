#include "form/plain_form.h"

#include <string>

#include "screen/console.h"

void say_question(std::string_view text) { write_plain(std::string(text) + " "); }

void say_yes_no_question(std::string_view text) { write_plain(std::string(text) + " (y/n) "); }

void read_plain_answer(char* buffer, std::size_t capacity) { read_plain_line(buffer, capacity, PlainLine::answer); }

int read_plain_yes_no_key() {
  int key = read_key_press();
  if (key > 0x20 && key <= 0x7E) write_plain(std::string(1, static_cast<char>(key)));
  write_plain_line();
  return key;
}
