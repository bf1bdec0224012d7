// Writing frames to the terminal without ever being stuck in a write: the
// output is made non-blocking, and a write that cannot go on waits in poll
// together with the console's wake-up, so that a signal or a hang-up is
// acted on even while the other end has stopped reading.
#pragma once

#include <string_view>

enum class WriteResult {
  written,  // all of it
  hung_up,  // EPIPE, EIO and the like: the other end is gone
  woken,    // the wake-up descriptor became readable first; `bytes` holds the rest
  full,     // (write_now only) the descriptor takes no more now; `bytes` holds the rest
};

// Writes `bytes` to `fd`, again after a signal and after a partial write,
// waiting (in poll, not spinning) while the descriptor is full until it
// takes more or `wake_fd` is readable, or for one wait `timeout_ms` has
// passed (woken then; -1: no timeout). What is written is cut off `bytes`.
WriteResult write_all(int fd, std::string_view& bytes, int wake_fd, int timeout_ms = -1);
// Writes what `fd` takes at once and waits for nothing: for the last bytes
// of a run that a signal is ending.
WriteResult write_now(int fd, std::string_view& bytes);

// Writes `bytes` as far as `fd` takes them, again after a signal, and gives
// up on anything else: for the few plain lines said before the screen is
// set up, when there is nobody else to tell of a failure.
void write_plainly(int fd, std::string_view bytes);
// Whether two descriptors are one open file (one terminal, say).
bool same_file(int a, int b);

// The descriptor's status flags with O_NONBLOCK added for as long as this
// lives. The flags belong to the open file, which the shell may share: they
// are put back as they were.
class NonBlockingOutput {
 public:
  explicit NonBlockingOutput(int fd);
  ~NonBlockingOutput();
  NonBlockingOutput(const NonBlockingOutput&) = delete;
  NonBlockingOutput& operator=(const NonBlockingOutput&) = delete;
  // The flags to put back, or -1 when they were not changed.
  int saved_flags() const { return changed_ ? saved_flags_ : -1; }
  // The flags as they were, while the process is stopped and the shell has
  // the terminal, and O_NONBLOCK again after.
  void leave();
  void enter();

 private:
  int fd_;
  int saved_flags_ = 0;
  bool changed_ = false;
  bool entered_ = false;
};
