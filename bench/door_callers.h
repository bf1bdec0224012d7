// The callers of a door benchmark as the bench sees them: each one's line (a
// pty's master or a telnet socket), what its screen shows, when its first
// frame of the credits came, and what it cost once reaped; the scratch of a
// run (spool, settings, a log socket the doors write to); and the loop that
// drives them all.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/pty_session.h"
#include "bench/screen_watch.h"
#include "bench/sweep_plan.h"
#include "bench/telnet_line.h"

constexpr std::int64_t MS = 1'000'000;

struct Door {
  std::string label;
  std::string path;
};

struct Caller {
  pid_t pid = -1;  // what the bench started: the door, telnetd's guard or an ssh client
  int fd = -1;     // the pty's master or the telnet socket; -1 once closed
  std::unique_ptr<TelnetLine> telnet;
  std::unique_ptr<ScreenWatch> watch;
  std::unique_ptr<FrameArrivals> arrivals;
  std::int64_t started_ns = 0, first_frame_ns = 0;
  std::string pending;  // keys and telnet answers not yet written
  bool esc_sent = false;
  rusage usage{};
  int status = -1;
};

// A caller whose screen is watched for the plan's first frame.
Caller watched(const SweepPlan& plan);

// The scratch of one run, under `parent`, removed with it.
class Scratch {
 public:
  Scratch(const std::filesystem::path& parent, const std::string& name);
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  int log_fd() const { return log_fd_; }
  long log_lines() const { return log_lines_; }
  // The door's settings ("NAME=value" each): a settings file of session
  // `session`'s own, the run's spool and its log socket.
  std::vector<std::string> environment(const Door& door, int session) const;
  void drain_log();

 private:
  std::filesystem::path dir_, spool_, log_socket_;
  int log_fd_ = -1;
  long log_lines_ = 0;
};

// This process's environment, which the programs started next inherit.
void set_environment(const std::vector<std::string>& settings);
// A door on a pseudo-terminal of its own, its settings in its environment.
Caller start_on_pty(const Door& door, const Scratch& scratch, int session, const SweepPlan& plan,
                    const PtyStart& how = {});

enum class Until { first_frames, hang_ups };

// Reads every caller's line, answers telnet, types the short session's Esc
// (with `type_esc`: the credits' sweeps, Esc read at the menu, the
// farewell's sweep), calls `first_frame` once for each caller on its first
// frame, until every caller has had it (or hung up), or until every one has
// hung up.
void drive(std::vector<Caller>& callers, Scratch& scratch, Until until, bool type_esc,
           const std::function<void(Caller&)>& first_frame = nullptr);
// Waits for what the bench started to end (its group killed after 20 s),
// and takes each one's status and its tree's CPU.
void reap_all(std::vector<Caller>& callers, Scratch& scratch);
// Every caller hangs up, and the bench waits for what it started to end.
void hang_up(std::vector<Caller>& callers, Scratch& scratch);
double cpu_ms(const rusage& usage);
