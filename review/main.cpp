// morvex-review: the group's reader for the applications that arrived in the
// spool of the door wrapper.
//
//   morvex-review list [--json] [SPOOL]   the applications, newest first
//   morvex-review show [--json] FILE      one application in full
//
// Files are read as the form wrote them, along the form's own question
// tables; a file that is not an application is named on stderr and
// skipped. Nothing of a file reaches the terminal as a control sequence.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "review/application_reading.h"
#include "review/review_output.h"
#include "review/safe_text.h"
#include "review/spool.h"

namespace {

namespace fs = std::filesystem;
using namespace review;

constexpr int EXIT_OK = 0, EXIT_UNREADABLE = 1, EXIT_USAGE = 2;

constexpr const char* USAGE =
    "usage: morvex-review list [--json] [SPOOL]\n"
    "       morvex-review show [--json] FILE\n"
    "\n"
    "  list   the applications in SPOOL, newest first: when, role, abbreviation,\n"
    "         real name, handle, how many records, and how each ended (saved,\n"
    "         no essay, cut short). SPOOL is $MORVEX_SPOOL, else\n"
    "         /var/lib/morvex-apply/applications.\n"
    "  show   one application file as UTF-8 text.\n"
    "  --json JSON instead of text, for scripts.\n"
    "\n"
    "Exit status: 0 done, 1 a spool or file could not be read (or FILE is not\n"
    "an application), 2 wrong usage.\n";

struct Command {
  std::string name;  // list, show
  bool json = false;
  std::vector<std::string> operands;
};

void complain(const std::string& message) { std::fprintf(stderr, "morvex-review: %s\n", message.c_str()); }

int usage_error(const std::string& message) {
  complain(message);
  std::fputs(USAGE, stderr);
  return EXIT_USAGE;
}

// What kind of thing stands where a file was expected, in plain words.
std::string not_a_file(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFLNK: return "a symbolic link, not followed";
    case S_IFDIR: return "a directory, not a regular file";
    case S_IFIFO: return "a named pipe, not a regular file";
    case S_IFCHR:
    case S_IFBLK: return "a device, not a regular file";
    case S_IFSOCK: return "a socket, not a regular file";
    default: return "not a regular file";
  }
}

struct FileRead {
  std::string bytes;
  std::time_t modified = 0;  // UTC seconds
};

// The whole file, or why not. Neither the file nor its own directory is
// followed when it is a link: a session directory or a file made a link
// would show the reader (often root) any file on the system. Only a regular
// file is opened, and never so that a pipe or a device could hold the reader
// up. Bytes beyond the largest application are not read: such a file is no
// application anyway.
bool read_file(const fs::path& path, FileRead& read, std::string& why) {
  const fs::path directory = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const std::string name = path.has_filename() ? path.filename().native() : std::string(".");
  struct stat status {};
  const int directory_fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (directory_fd < 0) {
    const int error = errno;
    const bool link = (error == ELOOP || error == ENOTDIR) && lstat(directory.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
    why = link ? "its directory is a symbolic link, not followed" : std::strerror(error);
    return false;
  }
  // Looked at first, so that a device or a pipe is not even opened; the
  // open file is checked again below in case the name changes meanwhile.
  int fd = -1;
  if (fstatat(directory_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    why = std::strerror(errno);
  } else if (!S_ISREG(status.st_mode)) {
    why = not_a_file(status.st_mode);
  } else if (fd = openat(directory_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
             fd < 0) {
    why = errno == ELOOP ? not_a_file(S_IFLNK) : std::strerror(errno);
  } else if (fstat(fd, &status) != 0) {
    why = std::strerror(errno);
  } else if (!S_ISREG(status.st_mode)) {
    why = not_a_file(status.st_mode);
  } else {
    read.modified = status.st_mtim.tv_sec;
    read.bytes.assign(MAX_APPLICATION_BYTES + 1, '\0');
    std::size_t got = 0;
    while (got < read.bytes.size()) {
      const ssize_t n = ::read(fd, read.bytes.data() + got, read.bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) why = std::strerror(errno);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    read.bytes.resize(got);
  }
  if (fd >= 0) ::close(fd);
  ::close(directory_fd);
  return why.empty();
}

bool write_out(const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

int finish(const std::string& text, int status) {
  if (!write_out(text)) {
    complain(std::string("cannot write the output: ") + std::strerror(errno));
    return EXIT_UNREADABLE;
  }
  return status;
}

int list(const Command& command) {
  if (command.operands.size() > 1) return usage_error("list takes at most one SPOOL");
  fs::path spool = DEFAULT_SPOOL;
  if (!command.operands.empty()) {
    spool = command.operands.front();
  } else if (const char* from_environment = std::getenv("MORVEX_SPOOL"); from_environment && *from_environment) {
    spool = from_environment;
  }

  SpoolScan scan;
  try {
    scan = scan_spool(spool);
  } catch (const fs::filesystem_error& failure) {
    complain("cannot read the spool " + printable_path(spool.native()) + ": " + failure.code().message());
    return EXIT_UNREADABLE;
  }
  int status = scan.unreadable ? EXIT_UNREADABLE : EXIT_OK;
  for (const std::string& skipped : scan.skipped) complain("skipped " + skipped);

  std::vector<Listed> listed;
  for (const Arrival& arrival : scan.arrivals) {
    FileRead file;
    std::string why;
    if (!read_file(arrival.path, file, why)) {
      complain("cannot read " + printable_path(arrival.path.native()) + ": " + why);
      status = EXIT_UNREADABLE;
      continue;
    }
    Reading reading = read_application(arrival.path.filename().native(), file.bytes);
    if (!reading.application) {
      complain("not an application, skipped: " + printable_path(arrival.path.native()) + ": " + reading.problem);
      continue;
    }
    listed.push_back({arrival, std::move(*reading.application)});
  }

  if (command.json) return finish(list_json(listed), status);
  if (listed.empty()) return finish("No applications in " + printable_path(spool.native()) + ".\n", status);
  return finish(list_text(listed), status);
}

int show(const Command& command) {
  if (command.operands.size() != 1) return usage_error("show takes one FILE");
  const fs::path path = command.operands.front();
  FileRead file;
  std::string why;
  if (!read_file(path, file, why)) {
    complain("cannot read " + printable_path(path.native()) + ": " + why);
    return EXIT_UNREADABLE;
  }
  Reading reading = read_application(path.filename().native(), file.bytes);
  if (!reading.application) {
    complain("not an application: " + printable_path(path.native()) + ": " + reading.problem);
    return EXIT_UNREADABLE;
  }

  Listed shown{{path, path.parent_path().filename().native()}, std::move(*reading.application)};
  if (std::optional<std::time_t> started = session_time(shown.arrival.session)) {
    shown.arrival.when = *started;
    shown.arrival.when_from_session = true;
  } else {
    shown.arrival.session.clear();
    shown.arrival.when = file.modified;
  }
  return finish(command.json ? show_json(shown) : show_text(shown.application), EXIT_OK);
}

}  // namespace

int main(int argc, char** argv) {
  Command command;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (!options_ended && (argument == "--help" || argument == "-h")) {
      std::fputs(USAGE, stdout);
      return std::fflush(stdout) == 0 ? EXIT_OK : EXIT_UNREADABLE;
    }
    if (!options_ended && argument == "--json") {
      command.json = true;
    } else if (!options_ended && argument == "--") {
      options_ended = true;
    } else if (!options_ended && argument.size() > 1 && argument.front() == '-') {
      return usage_error("unknown option " + printable_path(argument));
    } else if (command.name.empty()) {
      command.name = argument;
    } else {
      command.operands.emplace_back(argument);
    }
  }
  if (command.name == "list") return list(command);
  if (command.name == "show") return show(command);
  if (command.name.empty()) return usage_error("no command given");
  return usage_error("unknown command " + printable_path(command.name));
}
