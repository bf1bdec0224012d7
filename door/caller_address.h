// Where the caller is, for the log and the cap on sessions from one address:
// sshd's word (SSH_CLIENT), the web bridge's (MORVEX_CALLER_ADDRESS), else
// the peer of the real connection: the caller's socket itself (a socket
// door's handle, or standard input under inetd), or the one telnetd holds
// on its standard input, read from the kernel's own tables so that the
// address is the connection's and never a name from the DNS.
#pragma once

#include <string>

struct CallerAddress {
  std::string address;  // digits, hex, dots and colons only; empty: unknown
  std::string port;     // digits only, or empty
  bool garbled = false;  // something was said, and it was no address
};

// `socket_fd` is the caller's socket when the door was handed one, else -1.
CallerAddress find_caller_address(int socket_fd);

// "caller 192.0.2.7 port 52144", "caller ?" or "caller unknown".
std::string caller_words(const CallerAddress& caller);
