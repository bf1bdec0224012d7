// The control sequences the renderer writes, each with what it costs in
// bytes, so that a way can be weighed before it is taken. Parameters that
// are the default 1 are left out.
#pragma once

#include <string>
#include <string_view>

constexpr std::string_view CURSOR_HIDE = "\x1b[?25l";
constexpr std::string_view CURSOR_SHOW = "\x1b[?25h";

constexpr int decimal_digits(int n) { return n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : 4; }

// One control sequence put together in place and then appended whole: one
// append for it, not one for every byte. The longest the renderer writes, a
// pen of two colours of 24 bits, is under 40 bytes; what would not fit is
// left out, and nothing here comes near.
class Sequence {
 public:
  Sequence& add(char c) {
    if (length_ < CAPACITY) bytes_[length_++] = c;
    return *this;
  }
  Sequence& add(std::string_view text) {
    for (char c : text) add(c);
    return *this;
  }
  Sequence& number(int n) {
    char reversed[12];
    int digits = 0;
    do {
      reversed[digits++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n > 0);
    while (digits > 0) add(reversed[--digits]);
    return *this;
  }
  void append_to(std::string& out) const { out.append(bytes_, static_cast<std::size_t>(length_)); }

 private:
  static constexpr int CAPACITY = 64;
  char bytes_[CAPACITY];
  int length_ = 0;
};

inline void put_number(std::string& out, int n) { Sequence{}.number(n).append_to(out); }

// ESC [ n final: CUF, CUB, CUU, CUD, CHA, VPA, ICH, DCH.
inline void put_csi_count(std::string& out, int n, char final) {
  Sequence sequence;
  sequence.add("\x1b[");
  if (n != 1) sequence.number(n);
  sequence.add(final).append_to(out);
}
constexpr int csi_count_cost(int n) { return 3 + (n != 1 ? decimal_digits(n) : 0); }

// CUP to column x, row y (both from 0).
inline void put_cup(std::string& out, int x, int y) {
  Sequence sequence;
  sequence.add("\x1b[");
  if (y > 0) sequence.number(y + 1);
  if (x > 0) sequence.add(';').number(x + 1);
  sequence.add('H').append_to(out);
}
constexpr int cup_cost(int x, int y) {
  return 3 + (y > 0 ? decimal_digits(y + 1) : 0) + (x > 0 ? 1 + decimal_digits(x + 1) : 0);
}
