/*
 * Plays the terminal's end of a telnet connection, with all reading done inside the wait methods:
 * nothing is received or answered between them. Each wait loops over pump, which passes the
 * received bytes one by one through the parser in take; commands are answered on the spot, and the
 * remaining data goes to the emulator, whose own replies are typed back. A descriptor of -1 marks
 * the connection as closed, and both sending and reading then do nothing.
 */
#include "tests/hosting/telnet_caller.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

using namespace telnet;
using Clock = std::chrono::steady_clock;

namespace {

// What the terminal takes on, each side; everything else it refuses.
bool we_do(unsigned char option) {
  return option == BINARY || option == SGA || option == TTYPE || option == NAWS;
}
// The server's side differs from ours: it may echo, but an offer of TTYPE or NAWS is refused, as
// those describe the terminal.
bool we_let_him(unsigned char option) { return option == BINARY || option == SGA || option == ECHO; }

constexpr unsigned char TTYPE_IS = 0, TTYPE_SEND = 1;

std::string command(unsigned char verb, unsigned char option) {
  return {static_cast<char>(IAC), static_cast<char>(verb), static_cast<char>(option)};
}

}  // namespace

// The screen takes its size from the member terminal_, which is initialised before it; the
// parameter has been moved from by then.
TelnetCaller::TelnetCaller(int connected_socket, TelnetTerminal terminal)
    : fd_(connected_socket), terminal_(std::move(terminal)),
      screen_(std::make_unique<VtermScreen>(terminal_.rows, terminal_.columns)) {
  // A BBS terminal asks for an 8-bit path at once: code page 437 is all
  // bytes above 127.
  ours_[BINARY] = his_[BINARY] = true;
  // Both flags are already set, so the server's DO and WILL count as confirmations and get no
  // second answer. A refusal clears the flag and is acknowledged.
  send_raw(command(WILL, BINARY) + command(DO, BINARY));
}

TelnetCaller::~TelnetCaller() { hang_up(); }

// May be called repeatedly: the destructor calls it again after a test or pump has closed the
// socket.
void TelnetCaller::hang_up() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void TelnetCaller::send_raw(std::string_view bytes) {
  while (!bytes.empty() && fd_ >= 0) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error, where SIGPIPE would end the
    // test program.
    ssize_t written = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    // The rest is dropped and the socket stays open here; it is pump that notices a closed
    // connection.
    if (written <= 0) return;
    bytes_sent_ += written;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void TelnetCaller::type(std::string_view bytes) {
  std::string escaped;
  for (char c : bytes) {
    escaped += c;
    if (static_cast<unsigned char>(c) == IAC) escaped += c;
  }
  send_raw(escaped);
}

// Columns then rows, two bytes each, high byte first: 80 by 25 goes out as FF FA 1F 00 50 00 19 FF
// F0. A byte of 255 is doubled, so a width of 255 becomes 00 FF FF.
void TelnetCaller::send_window_size() {
  std::string sub = {static_cast<char>(IAC), static_cast<char>(SB), static_cast<char>(NAWS)};
  for (int value : {terminal_.columns, terminal_.rows}) {
    for (unsigned char byte : {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value & 0xFF)}) {
      sub += static_cast<char>(byte);
      if (byte == IAC) sub += static_cast<char>(byte);
    }
  }
  sub += {static_cast<char>(IAC), static_cast<char>(SE)};
  send_raw(sub);
}

void TelnetCaller::resize(int columns, int rows) {
  terminal_.columns = columns;
  terminal_.rows = rows;
  // The emulator takes rows first, the reverse of this method's own order.
  screen_->resize(rows, columns);
  // Without NAWS agreed nothing is sent; the stored size goes out if the server asks for the
  // option later.
  if (ours_[NAWS]) send_window_size();
}

// Agrees once to what it supports and refuses the rest; a confirmation of
// what it already has gets no answer, so that no side loops.
void TelnetCaller::negotiate(unsigned char verb, unsigned char option) {
  switch (verb) {
    case DO:
      if (ours_[option]) return;
      // For example, DO 34 (LINEMODE) is answered with WONT 34, and the flag stays false.
      if (!we_do(option)) {
        send_raw(command(WONT, option));
        return;
      }
      ours_[option] = true;
      send_raw(command(WILL, option));
      // The size may follow only after the WILL that announces it.
      if (option == NAWS) send_window_size();
      return;
    case DONT:
      if (!ours_[option]) return;
      ours_[option] = false;
      send_raw(command(WONT, option));
      return;
    case WILL:
      if (his_[option]) return;
      if (!we_let_him(option)) {
        send_raw(command(DONT, option));
        return;
      }
      his_[option] = true;
      send_raw(command(DO, option));
      return;
    case WONT:
      if (!his_[option]) return;
      his_[option] = false;
      send_raw(command(DONT, option));
      return;
  }
}

void TelnetCaller::subnegotiation() {
  // A request of 18 01 gets FF FA 18 00, the type's name, then FF F0. Other subnegotiations are
  // ignored, yet sub_ is cleared for them too, so the next starts empty.
  if (sub_.size() >= 2 && static_cast<unsigned char>(sub_[0]) == TTYPE &&
      static_cast<unsigned char>(sub_[1]) == TTYPE_SEND) {
    std::string reply = {static_cast<char>(IAC), static_cast<char>(SB), static_cast<char>(TTYPE),
                         static_cast<char>(TTYPE_IS)};
    reply += terminal_.type;
    reply += {static_cast<char>(IAC), static_cast<char>(SE)};
    send_raw(reply);
  }
  sub_.clear();
}

// The state lives in members, so a command split between two reads is picked up where it stopped.
void TelnetCaller::take(unsigned char byte) {
  switch (state_) {
    case State::data:
      if (byte == IAC) {
        state_ = State::command;
        return;
      }
      // Outside BINARY a server sends a bare CR as CR NUL.
      if (after_cr_ && byte == 0 && !his_[BINARY]) {
        after_cr_ = false;
        return;
      }
      // Set anew for each data byte, so only a NUL directly after a CR is dropped: CR NUL A is
      // kept as CR A.
      after_cr_ = byte == '\r';
      data_ += static_cast<char>(byte);
      return;
    case State::command:
      if (byte == IAC) {
        data_ += static_cast<char>(byte);
        state_ = State::data;
      } else if (byte == SB) {
        state_ = State::sub;
      } else if (byte >= WILL) {
        // IAC and SB are handled above, which leaves 251 to 254: WILL, WONT, DO and DONT. The
        // option byte comes next.
        verb_ = byte;
        state_ = State::option;
      } else {
        state_ = State::data;  // NOP, GA and the like
      }
      return;
    case State::option:
      negotiate(verb_, byte);
      state_ = State::data;
      return;
    case State::sub:
      if (byte == IAC) {
        state_ = State::sub_command;
      } else {
        sub_ += static_cast<char>(byte);
      }
      return;
    case State::sub_command:
      if (byte == SE) {
        subnegotiation();
        state_ = State::data;
      } else {
        sub_ += static_cast<char>(byte);  // IAC IAC within the subnegotiation
        state_ = State::sub;
      }
      return;
  }
}

void TelnetCaller::pump(std::chrono::milliseconds timeout) {
  if (fd_ < 0) return;
  pollfd ready{fd_, POLLIN, 0};
  if (poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return;
  char buffer[8192];
  ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
  if (got < 0 && errno == EINTR) return;
  // Zero is the server's orderly close, a negative result an error; either way the connection
  // counts as closed.
  if (got <= 0) {
    hang_up();
    return;
  }
  bytes_received_ += got;
  const std::size_t before = data_.size();
  for (ssize_t i = 0; i < got; ++i) take(static_cast<unsigned char>(buffer[i]));
  // Taken after the loop, because appending to data_ can move its storage and leave an earlier
  // view dangling.
  std::string_view fresh = std::string_view(data_).substr(before);
  if (terminal_.cp437) {
    screen_->feed_cp437(fresh);
  } else {
    screen_->feed(fresh);
  }
  // The terminal's answers to status queries go back as typed bytes.
  if (std::string replies = screen_->take_replies(); !replies.empty()) type(replies);
}

bool TelnetCaller::wait_until(const std::function<bool(const VtermScreen&)>& done, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    // Tested before the connection and the deadline, so text that arrived just before a close
    // still counts.
    if (done(*screen_)) return true;
    if (fd_ < 0 || Clock::now() >= deadline) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pump(std::min(left, std::chrono::milliseconds(30)));
  }
}

bool TelnetCaller::wait_for_text(std::string_view utf8, std::chrono::milliseconds timeout) {
  return wait_until([utf8](const VtermScreen& screen) { return screen.shows(utf8); }, timeout);
}

bool TelnetCaller::wait_for_close(std::chrono::milliseconds timeout) {
  // The condition never holds, so wait_until returns false for a close and a timeout alike; fd_
  // tells them apart.
  wait_until([](const VtermScreen&) { return false; }, timeout);
  return fd_ < 0;
}
