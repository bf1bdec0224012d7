// The control sequences the renderer writes, each with what it costs in
// bytes, so that a way can be weighed before it is taken. Parameters that
// are the default 1 are left out.
#pragma once

#include <string>
#include <string_view>

constexpr std::string_view CURSOR_HIDE = "\x1b[?25l";
constexpr std::string_view CURSOR_SHOW = "\x1b[?25h";

constexpr int decimal_digits(int n) { return n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : 4; }

inline void put_number(std::string& out, int n) {
  char reversed[12];
  int length = 0;
  do {
    reversed[length++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (length > 0) out.push_back(reversed[--length]);
}

// ESC [ n final: CUF, CUB, CUU, CUD, CHA, VPA, ICH, DCH.
inline void put_csi_count(std::string& out, int n, char final) {
  out += "\x1b[";
  if (n != 1) put_number(out, n);
  out.push_back(final);
}
constexpr int csi_count_cost(int n) { return 3 + (n != 1 ? decimal_digits(n) : 0); }

// CUP to column x, row y (both from 0).
inline void put_cup(std::string& out, int x, int y) {
  out += "\x1b[";
  if (y > 0) put_number(out, y + 1);
  if (x > 0) {
    out.push_back(';');
    put_number(out, x + 1);
  }
  out.push_back('H');
}
constexpr int cup_cost(int x, int y) {
  return 3 + (y > 0 ? decimal_digits(y + 1) : 0) + (x > 0 ? 1 + decimal_digits(x + 1) : 0);
}
