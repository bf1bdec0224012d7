// What arrived, read: the reader's commands that go through a spool (list,
// show latest, export) take its applications from here, each file read and
// told about one way.
#pragma once

#include <string>
#include <vector>

#include "review/inbox.h"
#include "review/review_output.h"

namespace review {

// "morvex-review: " and `message`, on stderr.
void complain(const std::string& message);

// The arrivals that read as applications; what cannot be read, or is no
// application, is told on stderr when `tell` says so, and makes `status` 1
// when it could not be read.
std::vector<Listed> read_arrivals(const SpoolScan& scan, bool tell, int& status);

// The inbox's arrivals, or false when the spool (or an archive that is
// there) cannot be read, which has been told.
bool scan_told(const Inbox& inbox, bool all, SpoolScan& scan);

}  // namespace review
