// morvex-review: the group's reader for the applications that arrived in the
// spool of the door wrapper.
//
//   morvex-review list [--json] [SPOOL]   the applications, newest first
//   morvex-review show [--json] FILE      one application in full
//
// Files are read as the form wrote them, along the form's own question
// tables; a file that is not an application is named on stderr and
// skipped. Nothing of a file reaches the terminal as a control sequence.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// The whole file, or why not. Bytes beyond the largest application are not
// read: such a file is no application anyway.
bool read_file(const fs::path& path, std::string& bytes, std::string& why) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (!error && !fs::is_regular_file(status)) error = std::make_error_code(std::errc::invalid_argument);
  if (error) {
    why = error == std::errc::invalid_argument ? "not a regular file" : error.message();
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = std::strerror(errno);
    return false;
  }
  bytes.assign(MAX_APPLICATION_BYTES + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) {
    why = "read error";
    return false;
  }
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return true;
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
    std::string bytes, why;
    if (!read_file(arrival.path, bytes, why)) {
      complain("cannot read " + printable_path(arrival.path.native()) + ": " + why);
      status = EXIT_UNREADABLE;
      continue;
    }
    Reading reading = read_application(arrival.path.filename().native(), bytes);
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
  std::string bytes, why;
  if (!read_file(path, bytes, why)) {
    complain("cannot read " + printable_path(path.native()) + ": " + why);
    return EXIT_UNREADABLE;
  }
  Reading reading = read_application(path.filename().native(), bytes);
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
    std::error_code error;
    shown.arrival.when = modification_time(path, error);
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
