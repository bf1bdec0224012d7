/*
 * Binds a Unix datagram socket at a path and turns each datagram that arrives there into a
 * LogMessage. The constructor makes the socket, next() waits for one datagram and hands it to
 * parse(), and drain() repeats next() until it comes back empty. The destructor closes the
 * descriptor and removes the socket's file.
 */
#include "tests/support/log_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

LogSocket::LogSocket(std::filesystem::path path) : path_(std::move(path)) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path as long as sun_path is refused too, as strcpy also writes the closing null.
  if (path_.native().size() >= sizeof address.sun_path) throw std::runtime_error("log socket path too long");
  std::strcpy(address.sun_path, path_.c_str());
  fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("cannot make the log socket " + path_.string());
}

LogSocket::~LogSocket() {
  if (fd_ >= 0) close(fd_);
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

namespace {

// "<PRI>Mon DD HH:MM:SS tag[pid]: text", as logger writes to a local socket.
LogMessage parse(const std::string& datagram) {
  LogMessage message;
  std::string rest = datagram;
  if (rest.starts_with("<")) {
    std::size_t close = rest.find('>');
    if (close != std::string::npos) {
      // With "<13>Jan" the '>' is at 3, so two characters from 1 on give 13.
      message.priority = std::stoi(rest.substr(1, close - 1));
      rest.erase(0, close + 1);
    }
  }
  std::size_t colon = rest.find("]: ");
  // Without "]: " the tag stays empty and the whole rest is the text.
  if (colon == std::string::npos) {
    message.text = rest;
    return message;
  }
  // Searching back from the first "]: " makes "10:00:00 demo[42]: hi" give tag "demo" and text
  // "hi".
  std::size_t tag_end = rest.rfind('[', colon);
  std::size_t tag_start = rest.rfind(' ', tag_end);
  message.tag = rest.substr(tag_start + 1, tag_end - tag_start - 1);
  message.text = rest.substr(colon + 3);
  return message;
}

}  // namespace

std::optional<LogMessage> LogSocket::next(std::chrono::milliseconds timeout) {
  pollfd ready{fd_, POLLIN, 0};
  if (poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
  char buffer[8192];
  // One recv takes one whole datagram; what exceeds the buffer is cut off.
  ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
  if (n < 0) return std::nullopt;
  return parse(std::string(buffer, static_cast<std::size_t>(n)));
}

std::vector<LogMessage> LogSocket::drain(std::chrono::milliseconds quiet) {
  // Each message starts the wait afresh, so a steady writer keeps this going longer than `quiet`.
  std::vector<LogMessage> messages;
  while (std::optional<LogMessage> message = next(quiet)) messages.push_back(*message);
  return messages;
}
