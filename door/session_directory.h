// Each caller's session has a directory of its own under the spool, so that
// callers who give the same abbreviation (or none that counts, which makes
// xx) never meet in one file:
//
//   SPOOL/20261224T184500Z-4242-node3/    the program writes here
//   SPOOL/20261224T184500Z-4242-node3/caller.txt   who the BBS says it is
//   SPOOL/.sessions/20261224T184500Z-4242-node3        the door's word that it runs
//
// The word is a file the door holds locked for as long as it
// lives and removes once the session's end is logged. A word whose lock is
// free is a door that died without giving it (SIGKILL, a crash): the next
// door logs that session as ended without word and gives its applications
// to on_arrival, once.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class SessionDirectory {
 public:
  // Makes the session's directory (a new one: two sessions never share one)
  // and its word. Throws std::runtime_error in words for the host's log.
  // `caller` is what the word keeps for a later door (who called), and
  // `caller_note` caller.txt's text (empty: none is written).
  SessionDirectory(const std::filesystem::path& spool, int node, const std::string& caller,
                   const std::string& caller_note);
  ~SessionDirectory();
  SessionDirectory(const SessionDirectory&) = delete;
  SessionDirectory& operator=(const SessionDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Whether the directory changed since it was made: a file made and
  // removed again (an application left with Esc) leaves it empty but changed.
  bool changed() const;
  // The session's end is logged: its word goes, and a directory that holds
  // nothing (or a caller.txt alone) goes too.
  void close();

 private:
  std::filesystem::path path_;
  std::filesystem::path word_;
  int word_fd_ = -1;
  struct timespec made_ {};
};

// A session whose door died without word: its directory and who called.
struct Unfinished {
  std::filesystem::path session;
  std::string caller;
  long long started = 0;  // seconds since the epoch
};

// Every such session of the spool, each claimed for this door alone: no two
// doors ever take the same one.
std::vector<Unfinished> claim_unfinished(const std::filesystem::path& spool);
// Its word removed once it has been logged and handed on, and its directory
// if it holds nothing worth keeping.
void settle_unfinished(const std::filesystem::path& spool, const Unfinished& unfinished);

// Removes a session directory that holds nothing or only caller.txt.
void remove_if_empty(const std::filesystem::path& session);
