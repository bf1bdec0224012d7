// What it costs to put every record of an application on the disk: the
// records of a whole application written through the application file as
// the program writes them (the label handed to the system, the answer
// synced), against the same records only handed to the system. Run in the
// directory given, or in the current one: where the program would write.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "form/application_failure.h"
#include "form/application_file.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int RECORDS = 27;  // a coder's application with every follow-up

int applications = 40;  // 4 with --short

// Microseconds per record of each application, one record's worth of work
// at a time as the questions go.
std::vector<double> per_record(bool synced) {
  std::vector<double> costs;
  const std::string label = "\nType Of Computer    : ";
  const std::string answer = "486-33, 8 MB, 340 MB disk";
  for (int a = 0; a < applications; ++a) {
    ApplicationFile file;
    file.create("ab-code.app");
    file.write(application_header());
    file.sync();
    for (int r = 0; r < RECORDS; ++r) {
      Clock::time_point start = Clock::now();
      file.write(label);
      file.flush();
      file.write(answer);
      if (synced) {
        file.sync();
      } else {
        file.flush();
      }
      costs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    file.close();
  }
  std::sort(costs.begin(), costs.end());
  return costs;
}

double at(const std::vector<double>& sorted, double fraction) {
  return sorted[static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc > 1 && std::string(argv[1]) == "--short") {
    applications = 4;
    --argc, ++argv;
  }
  const fs::path where = fs::absolute(argc > 1 ? fs::path(argv[1]) : fs::current_path());
  std::string pattern = (where / "morvex-sync-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror(pattern.c_str());
    return 1;
  }
  const fs::path dir = pattern;
  fs::current_path(dir);
  try {
    std::printf("record cost in %s (%d applications of %d records)\n", where.c_str(), applications, RECORDS);
    std::printf("%-28s %10s %10s %10s\n", "", "median us", "p90 us", "max us");
    for (bool synced : {false, true}) {
      std::vector<double> costs = per_record(synced);
      std::printf("%-28s %10.1f %10.1f %10.1f\n", synced ? "written and synced" : "written only", at(costs, 0.5),
                  at(costs, 0.9), costs.back());
    }
  } catch (const ApplicationFailed& failure) {
    std::fprintf(stderr, "%s %s\n", failure.headline.c_str(), failure.detail.c_str());
    fs::current_path(where);
    fs::remove_all(dir);
    return 1;
  }
  fs::current_path(where);
  fs::remove_all(dir);
  return 0;
}
