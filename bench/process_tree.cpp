#include "bench/process_tree.h"

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

std::map<pid_t, pid_t> parents_now() {
  std::map<pid_t, pid_t> parents;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return parents;
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    FILE* stat = std::fopen(("/proc/" + std::string(entry->d_name) + "/stat").c_str(), "re");
    if (stat == nullptr) continue;
    char line[1024];
    const std::size_t got = std::fread(line, 1, sizeof line - 1, stat);
    std::fclose(stat);
    line[got] = '\0';
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses.
    const char* after_name = std::strrchr(line, ')');
    char state = 0;
    int parent = 0;
    if (after_name != nullptr && std::sscanf(after_name + 1, " %c %d", &state, &parent) == 2)
      parents[static_cast<pid_t>(pid)] = static_cast<pid_t>(parent);
  }
  closedir(proc);
  return parents;
}

std::vector<pid_t> tree_of(pid_t root, const std::map<pid_t, pid_t>& parents) {
  std::vector<pid_t> tree;
  if (!parents.contains(root)) return tree;
  tree.push_back(root);
  // Breadth first: each pass adds the children of what it has.
  for (std::size_t at = 0; at < tree.size(); ++at)
    for (const auto& [pid, parent] : parents)
      if (parent == tree[at]) tree.push_back(pid);
  return tree;
}

Pss pss_of(pid_t pid) {
  Pss pss;
  FILE* rollup = std::fopen(("/proc/" + std::to_string(pid) + "/smaps_rollup").c_str(), "re");
  if (rollup == nullptr) return pss;
  char line[256];
  while (std::fgets(line, sizeof line, rollup) != nullptr)
    if (std::sscanf(line, "Pss: %ld kB", &pss.total) != 1) std::sscanf(line, "Pss_Anon: %ld kB", &pss.anon);
  std::fclose(rollup);
  return pss;
}
