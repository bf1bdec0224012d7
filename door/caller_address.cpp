#include "door/caller_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

namespace {

bool made_of(std::string_view text, std::string_view allowed) {
  return !text.empty() && text.find_first_not_of(allowed) == std::string_view::npos;
}

// "ADDRESS PORT ..." as sshd and the bridge write it: the first two words.
CallerAddress from_words(std::string_view said) {
  CallerAddress caller;
  const std::string_view address = said.substr(0, said.find(' '));
  std::string_view rest = address.size() < said.size() ? said.substr(address.size() + 1) : std::string_view();
  const std::string_view port = rest.substr(0, rest.find(' '));
  if (!made_of(address, "0123456789abcdefABCDEF.:")) {
    caller.garbled = true;
    return caller;
  }
  caller.address = address;
  if (made_of(port, "0123456789") && port.size() <= 5) caller.port = port;
  return caller;
}

std::string_view variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The peer of a TCP socket of ours.
CallerAddress peer_of(int fd) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return {};
  char text[INET6_ADDRSTRLEN] = {};
  unsigned port = 0;
  if (peer.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(peer);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (peer.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(peer);
    if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
      inet_ntop(AF_INET, &v6.sin6_addr.s6_addr[12], text, sizeof text);
    } else {
      inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    }
    port = ntohs(v6.sin6_port);
  } else {
    return {};
  }
  return {text, std::to_string(port)};
}

// One address of /proc/net/tcp{,6}: hex words in the host's byte order.
bool decode_address(std::string_view hex, std::array<unsigned char, 16>& bytes, bool& v6) {
  if (hex.size() != 8 && hex.size() != 32) return false;
  v6 = hex.size() == 32;
  for (std::size_t word = 0; word < hex.size() / 8; ++word) {
    std::uint32_t value = 0;
    for (char c : hex.substr(word * 8, 8)) {
      int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (digit < 0) return false;
      value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    // The kernel printed the word as it lies in memory, read as a number.
    std::memcpy(&bytes[word * 4], &value, 4);
  }
  return true;
}

// The peer of the established connection whose socket has `inode`.
CallerAddress peer_of_inode(const std::string& inode) {
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      // sl local remote st tx:rx tr:when retrnsmt uid timeout inode
      std::array<std::string, 10> field;
      std::size_t at = 0;
      for (std::string& f : field) {
        at = line.find_first_not_of(' ', at);
        if (at == std::string::npos) break;
        std::size_t end = line.find(' ', at);
        f = line.substr(at, end - at);
        at = end;
      }
      if (field[3] != "01" || field[9] != inode) continue;
      const std::size_t colon = field[2].find(':');
      if (colon == std::string::npos) return {};
      std::array<unsigned char, 16> bytes{};
      bool v6 = false;
      if (!decode_address(std::string_view(field[2]).substr(0, colon), bytes, v6)) return {};
      char text[INET6_ADDRSTRLEN] = {};
      static constexpr unsigned char MAPPED[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
      if (!v6) {
        inet_ntop(AF_INET, bytes.data(), text, sizeof text);
      } else if (std::memcmp(bytes.data(), MAPPED, 12) == 0) {
        inet_ntop(AF_INET, bytes.data() + 12, text, sizeof text);
      } else {
        inet_ntop(AF_INET6, bytes.data(), text, sizeof text);
      }
      return {text, std::to_string(std::strtoul(field[2].c_str() + colon + 1, nullptr, 16))};
    }
  }
  return {};
}

// The connection behind /proc/PID/fd/N, when it is a socket.
CallerAddress peer_of_link(const std::string& link_path) {
  char target[64] = {};
  ssize_t n = readlink(link_path.c_str(), target, sizeof target - 1);
  if (n <= 0) return {};
  std::string_view link(target, static_cast<std::size_t>(n));
  if (!link.starts_with("socket:[") || !link.ends_with("]")) return {};
  return peer_of_inode(std::string(link.substr(8, link.size() - 9)));
}

}  // namespace

CallerAddress find_caller_address(int socket_fd) {
  for (const char* name : {"SSH_CLIENT", "SSH_CONNECTION", "MORVEX_CALLER_ADDRESS"})
    if (std::string_view said = variable(name); !said.empty()) return from_words(said);
  for (int fd : {socket_fd, STDIN_FILENO}) {
    if (fd < 0) continue;
    if (CallerAddress caller = peer_of(fd); !caller.address.empty()) return caller;
  }
  // telnetd gives its program a terminal and keeps the connection itself.
  return peer_of_link("/proc/" + std::to_string(getppid()) + "/fd/0");
}

std::string caller_words(const CallerAddress& caller) {
  if (caller.garbled) return "caller ?";
  if (caller.address.empty()) return "caller unknown";
  return "caller " + caller.address + (caller.port.empty() ? "" : " port " + caller.port);
}
