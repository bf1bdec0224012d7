#include "line/standard_descriptors.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <string_view>

#include "screen/console_backend.h"

namespace {

bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

}  // namespace

std::optional<int> check_standard_descriptors() {
  bool input_open = is_open(STDIN_FILENO);
  bool output_open = is_open(STDOUT_FILENO);
  if (!is_open(STDERR_FILENO)) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0 && null != STDERR_FILENO) {
      dup2(null, STDERR_FILENO);
      // The lowest free descriptor: 0 or 1 when they are closed too, which
      // must stay closed so that they are seen as such below.
      close(null);
    }
  }
  if (!output_open) {
    constexpr std::string_view MESSAGE = "morvex-apply: standard output is closed; nothing can be shown\n";
    [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, MESSAGE.data(), MESSAGE.size());
    return EXIT_INPUT_ENDED;
  }
  if (!input_open) return EXIT_INPUT_ENDED;
  return std::nullopt;
}
