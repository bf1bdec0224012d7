#include "bench/telnet_line.h"

namespace {

constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr unsigned char BINARY = 0, ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31;
constexpr unsigned char TTYPE_IS = 0, TTYPE_SEND = 1;

std::string command(unsigned char verb, unsigned char option) {
  return {static_cast<char>(IAC), static_cast<char>(verb), static_cast<char>(option)};
}

std::string sub(unsigned char option, std::string_view body) {
  return std::string{static_cast<char>(IAC), static_cast<char>(SB), static_cast<char>(option)} + std::string(body) +
         std::string{static_cast<char>(IAC), static_cast<char>(SE)};
}

}  // namespace

std::string TelnetLine::opening() {
  ours_[BINARY] = his_[BINARY] = true;
  return command(WILL, BINARY) + command(DO, BINARY);
}

// Agrees once to what it takes and refuses the rest; a confirmation of what
// it already has gets no answer, so that neither side loops.
void TelnetLine::negotiate(unsigned char verb, unsigned char option, std::string& replies) {
  const bool we_do = option == BINARY || option == SGA || option == TTYPE || option == NAWS;
  const bool he_may = option == BINARY || option == SGA || option == ECHO;
  if (verb == DO && !ours_[option]) {
    ours_[option] = we_do;
    replies += command(we_do ? WILL : WONT, option);
    // 80 columns, 25 rows.
    if (we_do && option == NAWS) replies += sub(NAWS, std::string{0, 80, 0, 25});
  } else if (verb == DONT && ours_[option]) {
    ours_[option] = false;
    replies += command(WONT, option);
  } else if (verb == WILL && !his_[option]) {
    his_[option] = he_may;
    replies += command(he_may ? DO : DONT, option);
  } else if (verb == WONT && his_[option]) {
    his_[option] = false;
    replies += command(DONT, option);
  }
}

void TelnetLine::take(std::string_view bytes, std::string& data, std::string& replies) {
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (state_) {
      case State::data:
        if (byte == IAC)
          state_ = State::command;
        else
          data += c;
        break;
      case State::command:
        if (byte == IAC) {
          data += c;
          state_ = State::data;
        } else if (byte == SB) {
          sub_.clear();
          state_ = State::sub;
        } else if (byte >= WILL) {
          verb_ = byte;
          state_ = State::option;
        } else {
          state_ = State::data;
        }
        break;
      case State::option:
        negotiate(verb_, byte, replies);
        state_ = State::data;
        break;
      case State::sub:
        if (byte == IAC)
          state_ = State::sub_command;
        else
          sub_ += c;
        break;
      case State::sub_command:
        if (byte == SE) {
          if (sub_.size() >= 2 && static_cast<unsigned char>(sub_[0]) == TTYPE &&
              static_cast<unsigned char>(sub_[1]) == TTYPE_SEND)
            replies += sub(TTYPE, std::string{static_cast<char>(TTYPE_IS)} + type_);
          state_ = State::data;
        } else {
          sub_ += c;
          state_ = State::sub;
        }
        break;
    }
  }
}
