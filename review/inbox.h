// The group's inbox. The spool holds what has arrived and not been reviewed
// yet; an application reviewed is moved, alone or with its whole session,
// into the archive beside the spool, where the reader still finds it:
//
//   /var/lib/morvex-apply/applications/20240501T120000Z-4242/ab-lit.app   new
//   /var/lib/morvex-apply/archive/20240501T120000Z-4242/ab-lit.app        reviewed
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "review/spool.h"

namespace review {

struct Inbox {
  std::filesystem::path spool;
  std::filesystem::path archive;  // <the spool's parent>/archive
};

// The spool as given (an operand, MORVEX_SPOOL), and its archive.
Inbox inbox_of(const std::filesystem::path& spool);
// $MORVEX_SPOOL, else the wrapper's default.
std::filesystem::path spool_from_environment();

// What the spool holds, and with `all` the archive too (its arrivals marked
// archived), newest first. An archive not made yet holds nothing. Throws
// std::filesystem::filesystem_error when the spool, or an archive that is
// there, cannot be read.
SpoolScan scan_inbox(const Inbox& inbox, bool all);

// Something of the inbox named on the command line.
struct Target {
  std::filesystem::path root;  // the spool or the archive
  bool archived = false;       // root is the archive
  std::string entry;           // a session directory of root, or a file of root itself
  std::string file;            // a file of that session; empty: the entry itself
  std::filesystem::path path() const { return file.empty() ? root / entry : root / entry / file; }
};

// What `argument` names in the inbox: SESSION or SESSION/FILE, SESSION being
// an entry of the spool (else of the archive), or a path, as list prints
// it, to an entry of either or to a file in one. Each name is one path
// component that does not begin with a dot, so that nothing above the spool
// and nothing of the wrapper's own (.seats) is ever named. Nothing when the
// argument names nothing of the inbox.
std::optional<Target> find_in_inbox(const Inbox& inbox, std::string_view argument);

// The applications in a session directory (regular files that read as
// applications), by name; or false and why not. A session that is a link
// is not followed.
bool applications_in(const std::filesystem::path& session, std::vector<std::filesystem::path>& found,
                     std::string& why);

// Moves a session of the spool, or one file of a session, into the archive:
// <archive>/<session>[/<file>]. The archive and a session directory made
// there take the owner (when root archives), the group and the mode of the
// spool and of the session, so that the group goes on reading them. Nothing
// is followed and nothing in the archive is replaced; a session whose
// caller is still in it (the program holds its directory) is refused, as
// is a target in the archive already. Each move done, from and to, goes
// into `moved`; false and why when something could not be moved.
bool archive(const Inbox& inbox, const Target& target,
             std::vector<std::pair<std::filesystem::path, std::filesystem::path>>& moved, std::string& why);

}  // namespace review
