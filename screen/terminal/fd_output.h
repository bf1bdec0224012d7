// Writing a whole frame to the terminal, however the descriptor behaves.
#pragma once

#include <string_view>

enum class WriteResult { written, hung_up };

// Writes all of `bytes` to `fd`: again after a signal, after a partial
// write, and after EAGAIN on a descriptor someone made non-blocking (waiting
// in poll, not spinning). EPIPE, EIO and the like mean the other end is gone.
WriteResult write_all(int fd, std::string_view bytes);
