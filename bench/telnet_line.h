// The caller's end of a telnet connection, as little of it as telnetd needs
// before it starts its program: BINARY both ways, SUPPRESS-GO-AHEAD, the
// server's ECHO, the window's size (NAWS) and a terminal type; everything
// else refused. tests/hosting/telnet_caller.cpp is the whole caller.
#pragma once

#include <string>
#include <string_view>

class TelnetLine {
 public:
  explicit TelnetLine(std::string terminal_type) : type_(std::move(terminal_type)) {}
  // What a caller's terminal sends first.
  std::string opening();
  // Takes bytes from the server: appends their data to `data` and the
  // answers to its commands to `replies`.
  void take(std::string_view bytes, std::string& data, std::string& replies);

 private:
  void negotiate(unsigned char verb, unsigned char option, std::string& replies);

  std::string type_;
  bool ours_[256] = {}, his_[256] = {};
  enum class State { data, command, option, sub, sub_command } state_ = State::data;
  unsigned char verb_ = 0;
  std::string sub_;
};
