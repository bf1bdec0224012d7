// A caller's telnet terminal as BBS callers use them (SyncTERM and its kin),
// on a real TCP connection: it speaks BINARY both ways, SUPPRESS-GO-AHEAD,
// lets the server echo, tells its size (NAWS) and its terminal type, refuses
// everything else, and shows what arrives in a terminal emulator that takes
// raw code page 437 (or UTF-8). Like a real terminal it answers the cursor
// position request ESC[6n from where its cursor stands.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tests/support/vterm_screen.h"

struct TelnetTerminal {
  std::string type = "ansi";  // sent as TERMINAL-TYPE
  int columns = 80;           // sent as NAWS
  int rows = 25;
  bool cp437 = true;  // false: the emulator reads UTF-8
};

class TelnetCaller {
 public:
  static constexpr std::chrono::milliseconds DEFAULT_TIMEOUT{10'000};

  // Takes over `connected_socket`, a connection to the server, and opens the
  // negotiation a BBS terminal opens with.
  TelnetCaller(int connected_socket, TelnetTerminal terminal);
  ~TelnetCaller();
  TelnetCaller(const TelnetCaller&) = delete;
  TelnetCaller& operator=(const TelnetCaller&) = delete;

  // Types bytes (0xFF doubled, as telnet wants).
  void type(std::string_view bytes);
  // Sends bytes as they are: telnet commands of a test's own making.
  void send_raw(std::string_view bytes);
  // Reads and answers until `done` holds (true), or the connection has
  // closed or the timeout has passed (false).
  bool wait_until(const std::function<bool(const VtermScreen&)>& done,
                  std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
  bool wait_for_text(std::string_view utf8, std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
  // Reads until the server closes the connection; whether it did in time.
  bool wait_for_close(std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
  // The window changes size: a new NAWS, and the emulator follows.
  void resize(int columns, int rows);
  // The line drops: the connection closes without a word.
  void hang_up();

  const VtermScreen& screen() const { return *screen_; }
  // The data the program sent, telnet commands taken out.
  const std::string& data() const { return data_; }
  // Every byte on the connection, each way.
  long long bytes_received() const { return bytes_received_; }
  long long bytes_sent() const { return bytes_sent_; }
  bool closed() const { return fd_ < 0; }
  // Whether the server has agreed to an option: it said WILL (for `his`) or
  // DO (for `ours`) and did not take it back.
  bool his_option(unsigned char option) const { return his_[option]; }
  bool our_option(unsigned char option) const { return ours_[option]; }

 private:
  void send_window_size();
  void pump(std::chrono::milliseconds timeout);
  void take(unsigned char byte);
  void negotiate(unsigned char verb, unsigned char option);
  void subnegotiation();

  int fd_;
  TelnetTerminal terminal_;
  std::unique_ptr<VtermScreen> screen_;
  std::string data_;
  long long bytes_received_ = 0, bytes_sent_ = 0;
  bool ours_[256] = {}, his_[256] = {};
  // Where the parser of the server's bytes stands.
  enum class State { data, command, option, sub, sub_command } state_ = State::data;
  unsigned char verb_ = 0;
  std::string sub_;
  bool after_cr_ = false;
};

namespace telnet {
inline constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
inline constexpr unsigned char BINARY = 0, ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31, LINEMODE = 34;
}  // namespace telnet
