// TCP on 127.0.0.1 for the hosting tests: a listener on a port the kernel
// picks, a connection to a port, and a port free for a server to bind.
#pragma once

// A listening socket; closed with the object.
class LoopbackListener {
 public:
  LoopbackListener();
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int port() const { return port_; }
  // The next connection, or -1 when none comes within `timeout_ms`.
  int accept_within(int timeout_ms) const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A connected socket, or -1 when nothing listens there.
int connect_to_loopback(int port);
// A port nobody listens on now. A server binds it a moment later, so it may
// be taken meanwhile: callers try again when their server cannot bind it.
int free_loopback_port();
