// morvex-review: the group's reader for the applications that arrived in the
// spool of the door wrapper.
//
//   morvex-review list [--all] [--json] [SPOOL]   the new applications, newest first
//   morvex-review show [--all] [--json] WHAT      one application in full
//   morvex-review archive SESSION                 reviewed: into the archive
//   morvex-review export [--json] [--since DATE]  everything that arrived
//   morvex-review prune --archived-before DATE    the archive thinned out
//   morvex-review settings [--check] [KEY|FILE]   the host's settings file
//
// Files are read as the form wrote them, along the form's own question
// tables; a file that is not an application is named on stderr and
// skipped. Nothing of a file reaches the terminal as a control sequence.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "review/application_reading.h"
#include "review/arrivals.h"
#include "review/drop_file_command.h"
#include "review/export_command.h"
#include "review/file_reading.h"
#include "review/inbox.h"
#include "review/prune_command.h"
#include "review/review_output.h"
#include "review/safe_text.h"
#include "review/settings_command.h"
#include "door/arrival_test_command.h"
#include "review/spool.h"

namespace {

namespace fs = std::filesystem;
using namespace review;

// The usage text promises these numbers to scripts, so change both together. settings and dropfile
// return their own status straight through main.
constexpr int EXIT_OK = 0, EXIT_UNREADABLE = 1, EXIT_USAGE = 2;

constexpr const char* USAGE =
    "usage: morvex-review list [--all] [--json] [SPOOL]\n"
    "       morvex-review show [--all] [--json] latest|SESSION|SESSION/FILE|FILE\n"
    "       morvex-review archive SESSION|SESSION/FILE\n"
    "       morvex-review export [--json] [--since DATE] [SPOOL]\n"
    "       morvex-review prune --archived-before DATE [--dry-run] [SPOOL]\n"
    "       morvex-review settings [KEY]\n"
    "       morvex-review settings --check [FILE]\n"
    "       morvex-review dropfile PATH [KEY]\n"
    "       morvex-review arrival-test SESSION|SESSION/FILE\n"
    "\n"
    "  list     the applications in SPOOL not reviewed yet, newest first: when,\n"
    "           role, abbreviation, real name, handle, how many records, and how\n"
    "           each ended (saved, no essay, cut short). SPOOL is $MORVEX_SPOOL,\n"
    "           else /var/lib/morvex-apply/applications.\n"
    "  show     one application as UTF-8 text: the newest that list shows\n"
    "           (latest), a session's one application, a file of a session, or\n"
    "           any application file.\n"
    "  archive  marks a session, or one application of it, reviewed: moves it\n"
    "           into the archive beside the spool (.../archive).\n"
    "  export   every application of SPOOL and its archive in full, oldest\n"
    "           first; --since DATE: those that arrived at DATE or later.\n"
    "  prune    removes from the archive what was archived before DATE, and\n"
    "           nothing else: never the spool, never an unreviewed\n"
    "           application. --dry-run: says what it would remove.\n"
    "           DATE is YYYY-MM-DD or YYYY-MM-DDTHH:MM:SSZ, UTC.\n"
    "  settings the host's settings file ($MORVEX_CONFIG, else\n"
    "           /etc/morvex-apply/morvex-apply.conf) checked as a hosted\n"
    "           session checks it: every key = value, or one KEY's value.\n"
    "           --check: FILE (else that file) checked before it is put in\n"
    "           place. A file that is wrong is told as FILE:LINE: what,\n"
    "           status 2.\n"
    "  dropfile a BBS's drop file (DOOR32.SYS, DOOR.SYS, DORINFOx.DEF or\n"
    "           CHAIN.TXT) read as the door reads it: every key = value, as\n"
    "           the door keeps them in a session's caller.txt, or one KEY's.\n"
    "           A drop file that is wrong is told as PATH: what, status 2.\n"
    "  arrival-test  the settings' on_arrival run on a session's applications\n"
    "           (or one of them) as the door runs it when a session ends,\n"
    "           waited for, what became of it on stderr; status 1 when one\n"
    "           failed or there was nothing to run.\n"
    "  --all    list and latest take in the archive as well.\n"
    "  --json   JSON instead of text, for scripts.\n"
    "\n"
    "show and archive find SESSION in $MORVEX_SPOOL (else the path above) and\n"
    "in its archive.\n"
    "\n"
    "Exit status: 0 done, 1 a spool or file could not be read (or FILE is not\n"
    "an application), or nothing was archived; 2 wrong usage.\n";

struct Command {
  std::string name;  // list, show, archive
  bool json = false;
  bool all = false;  // the archive as well
  bool check = false;
  bool dry_run = false;
  std::optional<std::string> since, archived_before;
  std::vector<std::string> operands;
};

int usage_error(const std::string& message) {
  complain(message);
  std::fputs(USAGE, stderr);
  return EXIT_USAGE;
}

// fwrite may only fill stdio's buffer, so a full disk or a closed output can first show at fflush.
// Both must succeed for the text to count as written.
bool write_out(const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

// The last step of list, show and archive once they have text to print. The caller's status passes
// through only if the text got out; a failed write turns even 0 into 1.
int finish(const std::string& text, int status) {
  if (!write_out(text)) {
    complain(std::string("cannot write the output: ") + std::strerror(errno));
    return EXIT_UNREADABLE;
  }
  return status;
}

int list(const Command& command) {
  if (command.operands.size() > 1) return usage_error("list takes at most one SPOOL");
  // Only list takes a spool as an operand. show and archive look in the one from the environment,
  // so an application listed from another spool has to be shown by its path.
  const fs::path spool = command.operands.empty() ? spool_from_environment() : fs::path(command.operands.front());
  const Inbox inbox = inbox_of(spool);
  SpoolScan scan;
  if (!scan_told(inbox, command.all, scan)) return EXIT_UNREADABLE;
  // Starts at 1 when the scan already met something unreadable; read_arrivals can raise it but not
  // lower it. The list is printed either way.
  int status = scan.unreadable ? EXIT_UNREADABLE : EXIT_OK;
  for (const std::string& skipped : scan.skipped) complain("skipped " + skipped);
  const std::vector<Listed> listed = read_arrivals(scan, true, status);

  // Comes before the checks for an empty list, so that a script gets JSON and not a sentence when
  // there is nothing to list.
  if (command.json) return finish(list_json(listed), status);
  if (listed.empty() && command.all)
    return finish("No applications in " + printable_path(spool.native()) + " or " +
                      printable_path(inbox.archive.native()) + ".\n",
                  status);
  if (listed.empty()) return finish("No applications in " + printable_path(spool.native()) + ".\n", status);
  return finish(list_text(listed), status);
}

// The file that `show` is to read: the newest in the inbox, a session's
// only application, a file of a session, or any path. EXIT_OK, or the
// status once the reason has been told.
int file_to_show(const Command& command, const Inbox& inbox, fs::path& path) {
  // Safe to take without a check, since show has made sure there is exactly one operand. The word
  // `latest` is tested before any lookup, so a session of that name is reached by a path such as
  // `./latest` from within the spool.
  const std::string& what = command.operands.front();
  if (what == "latest") {
    SpoolScan scan;
    if (!scan_told(inbox, command.all, scan)) return EXIT_UNREADABLE;
    // Unreadable files and files that are no application are passed over in silence here: `latest`
    // is the newest one that reads, and its status stays 0.
    int ignored = EXIT_OK;
    const std::vector<Listed> listed = read_arrivals(scan, false, ignored);
    if (listed.empty()) {
      complain("no applications in " + printable_path(inbox.spool.native()) +
               (command.all ? " or " + printable_path(inbox.archive.native()) : std::string()));
      return EXIT_UNREADABLE;
    }
    path = listed.front().arrival.path;
    return EXIT_OK;
  }
  const std::optional<Target> target = find_in_inbox(inbox, what);
  path = target ? target->path() : fs::path(what);
  struct stat status {};
  // Also taken when the path does not exist or lies outside the inbox. Only an entry named without
  // a file, and found to be a real directory, goes on to the search below; lstat keeps a link from
  // passing as one.
  if (!target || !target->file.empty() || lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
    return EXIT_OK;  // a file: read_file says what is wrong with it
  std::vector<fs::path> found;
  std::string why;
  if (!applications_in(path, found, why)) {
    complain("cannot read " + printable_path(path.native()) + ": " + why);
    return EXIT_UNREADABLE;
  }
  if (found.size() == 1) {
    path = found.front();
    return EXIT_OK;
  }
  if (found.empty()) {
    complain("no application in the session " + printable_path(path.native()));
    return EXIT_UNREADABLE;
  }
  std::string names;
  // Each name is given as SESSION/FILE, a form that show accepts as it stands, so the user can
  // copy one from the message.
  for (const fs::path& one : found) names += (names.empty() ? "" : ", ") + printable_path((target->entry / one.filename()).native());
  complain("the session " + printable_path(target->entry) + " holds " + std::to_string(found.size()) +
           " applications; name one: " + names);
  return EXIT_USAGE;
}

// Settles on one path, reads it, then works out when it arrived and from whom. The caller's note
// is looked up last, because it is given the arrival with its session, time and archive mark
// filled in.
int show(const Command& command) {
  if (command.operands.size() != 1) return usage_error("show takes one application: latest, SESSION, SESSION/FILE or FILE");
  const Inbox inbox = inbox_of(spool_from_environment());
  fs::path path;
  if (int status = file_to_show(command, inbox, path); status != EXIT_OK) return status;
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

  // The parent directory's name is only a guess at the session until session_time accepts it. For
  // `/tmp/ab-lit.app` the guess is `tmp`.
  Listed shown{{path, path.parent_path().filename().native()}, std::move(*reading.application), std::nullopt};
  if (std::optional<std::time_t> started = session_time(shown.arrival.session)) {
    shown.arrival.when = *started;
    shown.arrival.when_from_session = true;
  } else {
    // The directory is no session, so its name is dropped and the file's own modification time
    // stands in for the arrival time.
    shown.arrival.session.clear();
    shown.arrival.when = file.modified;
  }
  // Looked up again from the final path, since `latest` never went through find_in_inbox and a
  // session may have been narrowed to its one file.
  const std::optional<Target> placed = find_in_inbox(inbox, path.native());
  shown.arrival.archived = placed && placed->archived;
  shown.caller = caller_of(shown.arrival);
  if (command.json) return finish(show_json(shown), EXIT_OK);
  return finish((shown.caller ? caller_text(*shown.caller) : "") + show_text(shown.application), EXIT_OK);
}

int archive_command(const Command& command) {
  if (command.operands.size() != 1) return usage_error("archive takes one SESSION or SESSION/FILE");
  if (command.json || command.all) return usage_error("archive takes neither --json nor --all");
  const std::string& what = command.operands.front();
  const Inbox inbox = inbox_of(spool_from_environment());
  const std::optional<Target> target = find_in_inbox(inbox, what);
  std::vector<std::pair<fs::path, fs::path>> moved;
  std::string why;
  if (!target) {
    why = "no session of the spool " + printable_path(inbox.spool.native()) + " has that name";
  } else {
    // The returned bool is not needed: archive gives a reason in `why` on each failure and leaves
    // it empty on success.
    review::archive(inbox, *target, moved, why);
  }
  std::string text;
  for (const auto& [from, to] : moved) text += "archived " + printable_path(from.native()) + " -> " + printable_path(to.native()) + "\n";
  // The moves already done are told before any failure. If a session is merged file by file and
  // the second file is in the archive already, the first is still reported as archived, and then
  // the reason follows with status 1.
  const int status = finish(text, EXIT_OK);
  if (why.empty()) return status;
  complain("cannot archive " + printable_path(what) + ": " + why);
  return EXIT_UNREADABLE;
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
    // An option with a value takes it from the next word, or after =.
    if (!options_ended && (argument.starts_with("--since") || argument.starts_with("--archived-before"))) {
      const std::size_t equals = argument.find('=');
      const std::string_view option = argument.substr(0, equals);
      if (option != "--since" && option != "--archived-before") return usage_error("unknown option " + printable_path(argument));
      std::string value;
      if (equals != std::string_view::npos) {
        value = argument.substr(equals + 1);
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        return usage_error(std::string(option) + " needs a DATE");
      }
      (option == "--since" ? command.since : command.archived_before) = value;
    } else if (!options_ended && argument == "--check") {
      command.check = true;
    } else if (!options_ended && argument == "--dry-run") {
      command.dry_run = true;
    } else if (!options_ended && argument == "--json") {
      command.json = true;
    } else if (!options_ended && argument == "--all") {
      command.all = true;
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
  if (command.name != "export" && command.since) return usage_error("--since is for export");
  if (command.name != "prune" && (command.archived_before || command.dry_run))
    return usage_error("--archived-before and --dry-run are for prune");
  if (command.name != "settings" && command.check) return usage_error("--check is for settings");
  if (command.name == "list") return list(command);
  if (command.name == "show") return show(command);
  if (command.name == "archive") return archive_command(command);
  if (command.name == "export") return export_command(command.operands, command.json, command.since);
  if (command.name == "prune") return prune_command(command.operands, command.archived_before, command.dry_run);
  if (command.name == "settings" && command.check) return settings_check_command(command.operands);
  if (command.name == "settings") return settings_command(command.operands);
  if (command.name == "dropfile") return drop_file_command(command.operands);
  if (command.name == "arrival-test") return arrival_test_command(command.operands);
  if (command.name.empty()) return usage_error("no command given");
  return usage_error("unknown command " + printable_path(command.name));
}
