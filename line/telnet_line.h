// The caller's own telnet connection, when a BBS hands the door its socket
// (DOOR32.SYS comm type 2): the door speaks telnet on it, with libtelnet
// for the protocol. The caller's bytes come out as typed (IAC IAC as one
// 0xFF; negotiation and subnegotiations taken out), the program's go in
// with every 0xFF doubled, and the window size comes from NAWS. No I/O in
// here: the console reads and writes the socket.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "line/terminal_size.h"

struct telnet_t;
union telnet_event_t;

class TelnetLine {
 public:
  TelnetLine();
  ~TelnetLine();
  TelnetLine(const TelnetLine&) = delete;
  TelnetLine& operator=(const TelnetLine&) = delete;

  // The door's first words, sent before the first data. The BBS has set
  // the line up already (echo, binary, character at a time); the door asks
  // only for the window size.
  void open();
  // Bytes read from the socket; what the caller typed among them is
  // appended to `typed`. Answers to the caller's negotiation wait in
  // answers_due().
  void receive(std::string_view bytes, std::string& typed);
  // `data` for the socket, after the answers still due.
  std::string encode(std::string_view data);
  bool answers_due() const { return !out_.empty(); }
  // The caller's terminal did what no terminal may (it asked for what it
  // types to be compressed): nothing more is read from it, and the line is
  // as good as hung up.
  bool dropped() const { return dropped_; }

  // The caller's window as NAWS last gave it; nothing before it did.
  std::optional<TerminalSize> window() const { return window_; }
  // Whether NAWS has given a size since the last call.
  bool take_window_change();

 private:
  static void on_event(telnet_t* telnet, telnet_event_t* event, void* self);
  void subnegotiation(unsigned char option, std::string_view data);

  telnet_t* telnet_ = nullptr;
  std::string out_;              // bytes due on the socket
  std::string* typed_ = nullptr;  // where receive() puts data
  std::optional<TerminalSize> window_;
  bool window_changed_ = false;
  bool dropped_ = false;
};
