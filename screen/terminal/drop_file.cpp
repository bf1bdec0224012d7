#include "screen/terminal/drop_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <vector>

namespace {

// Larger than any drop file a BBS writes by far; anything bigger is no drop
// file and is not read into memory.
constexpr std::size_t MAX_DROP_FILE_BYTES = 64 * 1024;

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view trimmed(std::string_view value) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!value.empty() && blank(value.front())) value.remove_prefix(1);
  while (!value.empty() && blank(value.back())) value.remove_suffix(1);
  return value;
}

// What a value looks like in a message: printable ASCII, and not too much
// of it, since it came from a file anybody may have written.
std::string shown(std::string_view value) {
  std::string out;
  for (char c : value.substr(0, 40)) out += c >= 0x20 && c < 0x7F ? c : '?';
  return out;
}

// A whole number of digits alone, up to `largest`.
int number_on_line(const std::vector<std::string_view>& lines, std::size_t index, const char* what, long largest) {
  std::string where = "line " + std::to_string(index + 1) + " (" + what + ")";
  if (index >= lines.size()) throw DropFileError(where + " is missing");
  std::string_view value = trimmed(lines[index]);
  long number = 0;
  bool digits = !value.empty();
  for (char c : value) {
    if (!std::isdigit(static_cast<unsigned char>(c))) {
      digits = false;
      break;
    }
    number = number * 10 + (c - '0');
    if (number > largest) break;
  }
  if (!digits || number > largest)
    throw DropFileError(where + " must be a whole number up to " + std::to_string(largest) + ", not '" + shown(value) +
                        "'");
  return static_cast<int>(number);
}

}  // namespace

DropFile parse_door32(std::string_view text) {
  std::vector<std::string_view> lines = lines_of(text);
  DropFile drop;
  int comm = number_on_line(lines, 0, "comm type", 2);
  drop.comm_type = static_cast<CommType>(comm);
  // Descriptors are small numbers; a larger one is a mistake, not a socket.
  drop.handle = number_on_line(lines, 1, "comm or socket handle", 1 << 20);
  return drop;
}

DropFile read_drop_file(const std::string& path) {
  std::string_view name = path;
  if (std::size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  std::string folded;
  for (char c : name) folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (folded != "door32.sys")
    throw DropFileError(path + ": not a DOOR32.SYS, the one kind of drop file read so far");

  // Non-blocking, so that a pipe in its place cannot hold the start up.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw DropFileError(path + ": " + std::strerror(errno));
  struct stat about {};
  if (fstat(fd, &about) != 0 || !S_ISREG(about.st_mode)) {
    close(fd);
    throw DropFileError(path + ": not a regular file");
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int error = errno;
      close(fd);
      throw DropFileError(path + ": " + std::strerror(error));
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > MAX_DROP_FILE_BYTES) {
      close(fd);
      throw DropFileError(path + ": too large for a drop file");
    }
  }
  close(fd);
  try {
    return parse_door32(text);
  } catch (const DropFileError& error) {
    throw DropFileError(path + ": " + error.what());
  }
}
