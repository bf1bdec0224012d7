// Word of each arrival: the host's on_arrival command, run once for each
// application a session saved, after the caller has gone.
//
// The commands run in a process of their own, detached from the caller (a
// session of its own, no descriptor of the caller's line or of a seat), so
// that sshd, telnetd, the web bridge or a BBS see the connection close the
// moment the session ends rather than when the command does. Each command
// is started clean: a shell given the host's command line and the file's
// path as its argument, an environment made from nothing, a process group
// of its own that is killed whole at the time limit; what it said is
// logged when it fails. It never touches the application, which stays in
// the spool whatever the command does.
//
// No byte a caller typed reaches a command line: the command line is the
// host's own, the path is made by the door and the program, and the facts
// come in the environment, each checked against what the reader prints.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "door/session_facts.h"

struct ArrivalWork {
  std::string command;  // the settings' on_arrival
  int timeout_seconds = 60;
  std::filesystem::path session;
  std::string session_ending;  // how the session ended, as the end line says
  std::string caller_address;  // empty: unknown
  std::string node;            // digits, or empty
  std::string spool;           // for the command's environment
  std::string config;          // the settings file named, or empty
  std::vector<ApplicationFacts> applications;
};

// Starts the commands and returns at once (nothing when there is no command
// or no application). A process that cannot be started is logged.
void start_arrivals(const ArrivalWork& work);

// Runs them here and now, one after the other, and returns when all have
// ended: the detached process's work, and the reader's arrival-test, which
// has the lines on stderr as well (`tell_stderr`). True when every command
// ended well.
bool run_arrivals(const ArrivalWork& work, bool tell_stderr = false);
