// The form in the plain run: each question said on a line of its own, its
// answer typed after it on that line. The questions, their labels and the
// records in the file are the full-screen run's own (questions.h); only
// the asking differs.
#pragma once

#include <cstddef>
#include <string_view>

// The question's text and a space; for a yes/no question, "(y/n)" after it.
void say_question(std::string_view text);
void say_yes_no_question(std::string_view text);

// A typed answer: the limits and characters of the full-screen field.
void read_plain_answer(char* buffer, std::size_t capacity);

// One key, taken as the full-screen run takes it (an extended key whole, as
// 0); echoed when it is printable, then the line ends.
int read_plain_yes_no_key();
