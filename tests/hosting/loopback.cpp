#include "tests/hosting/loopback.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

// A socket bound to 127.0.0.1 at `port` (0: any), and the port it got.
int bound_socket(int port, int& bound_port) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(port);
  socklen_t length = sizeof address;
  // getsockname overwrites the address, so port 0 becomes the port really bound.
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("cannot bind on 127.0.0.1: " + std::string(std::strerror(errno)));
  bound_port = ntohs(address.sin_port);
  return s;
}

}  // namespace

LoopbackListener::LoopbackListener() {
  fd_ = bound_socket(0, port_);
  // The kernel completes connections while they queue here, so one thread can connect first and
  // accept afterwards.
  if (listen(fd_, 4) != 0) throw std::runtime_error("listen: " + std::string(std::strerror(errno)));
}

LoopbackListener::~LoopbackListener() { close(fd_); }

int LoopbackListener::accept_within(int timeout_ms) const {
  pollfd ready{fd_, POLLIN, 0};
  if (poll(&ready, 1, timeout_ms) <= 0) return -1;
  return accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

int connect_to_loopback(int port) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(port);
  if (s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return s;
  if (s >= 0) close(s);
  return -1;
}

int free_loopback_port() {
  int port = 0;
  // The socket never listened, so closing it frees the port at once.
  close(bound_socket(0, port));
  return port;
}
