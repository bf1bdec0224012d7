// What a session costs the host while it runs, read from /proc: the
// processes of its tree (a door and everything under it) and their
// proportional set size, each page shared by n processes counted 1/n.
#pragma once

#include <sys/types.h>

#include <map>
#include <vector>

// Every process's parent, from one pass over /proc.
std::map<pid_t, pid_t> parents_now();
// `root` and every process under it, as `parents` saw them.
std::vector<pid_t> tree_of(pid_t root, const std::map<pid_t, pid_t>& parents);
struct Pss {
  long total = 0, anon = 0;  // KiB; anon: the process's own memory, no file's
};
// The process's PSS from smaps_rollup; 0 when it has gone.
Pss pss_of(pid_t pid);
