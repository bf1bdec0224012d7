// The door wrapper's board: --config and --spool over the environment's
// MORVEX_CONFIG and MORVEX_SPOOL (how one host runs several boards, and the
// only way telnetd, which clears the environment, can name one), and -c, as
// the callers' account's login shell is run, which gets the application
// whatever it is asked to run.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/pty_harness.h"
#include "tests/support/run_directory.h"

namespace {

namespace fs = std::filesystem;

const std::string DOOR = MORVEX_DOOR;
constexpr const char* CREDITS = "Coded by Quenwick [Morvex]";

class DoorBoard : public RunDirectoryTest {
 protected:
  void SetUp() override {
    RunDirectoryTest::SetUp();
    write("good.conf", "board_name = Good Board\n");
    // A file the door refuses (status 2, nothing drawn): which one it read shows.
    write("bad.conf", "no_such_key = 1\n");
  }
  void write(const std::string& name, const std::string& text) const {
    std::FILE* f = std::fopen((dir_ / name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  std::size_t sessions_in(const std::string& spool) const {
    if (!fs::exists(dir_ / spool)) return 0;
    std::size_t n = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_ / spool))
      if (entry.path().filename().string()[0] != '.') ++n;
    return n;
  }
};

TEST_F(DoorBoard, TheOptionsNameTheBoardOverTheEnvironmentAndMinusCIsIgnored) {
  struct Case {
    const char* what;
    std::string environment_config, environment_spool;
    std::vector<std::string> arguments;
    bool runs;                 // the first screen, else status 2 before it
    const char* session_in;    // the spool that gets the session
  };
  const std::string good = (dir_ / "good.conf").string(), bad = (dir_ / "bad.conf").string();
  const std::string env_spool = (dir_ / "env-spool").string(), arg_spool = (dir_ / "arg-spool").string();
  const std::vector<Case> cases = {
      {"the environment alone", good, env_spool, {}, true, "env-spool"},
      {"--spool over MORVEX_SPOOL", good, env_spool, {"--spool", arg_spool}, true, "arg-spool"},
      {"--spool=DIR", good, env_spool, {"--spool=" + arg_spool}, true, "arg-spool"},
      {"--config over a MORVEX_CONFIG that is wrong", bad, env_spool, {"--config", good}, true, "env-spool"},
      {"a wrong --config over a MORVEX_CONFIG that is right", good, env_spool, {"--config=" + bad}, false, nullptr},
      {"-c COMMAND, as su and sshd run a login shell", good, env_spool, {"-c", "morvex-review list; exec /bin/sh"}, true,
       "env-spool"},
      {"both options with -c", bad, "/nonexistent/spool", {"--config", good, "--spool", arg_spool, "-c", "id"}, true,
       "arg-spool"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_ / "env-spool");
    fs::remove_all(dir_ / "arg-spool");
    HarnessOptions o;
    o.binary = DOOR;
    o.arguments = c.arguments;
    // On pipes, as a BBS runs a door: the session ends as its input does.
    o.door_pipes = true;
    o.environment = {"LC_ALL=C.UTF-8", "TERM=xterm", "PATH=/usr/bin:/bin", "MORVEX_CONFIG=" + c.environment_config,
                     "MORVEX_SPOOL=" + c.environment_spool};
    PtyHarness door(o);
    if (c.runs) {
      ASSERT_TRUE(door.wait_for_text(CREDITS)) << door.output();
      EXPECT_EQ(sessions_in(c.session_in), 1u);
      EXPECT_EQ(sessions_in(c.session_in == std::string("env-spool") ? "arg-spool" : "env-spool"), 0u);
      door.close_input();
      EXPECT_TRUE(door.wait_for_exit().has_value());
    } else {
      std::optional<ExitStatus> status = door.wait_for_exit();
      ASSERT_TRUE(status.has_value());
      EXPECT_EQ(status->code, 2) << door.output();
      EXPECT_EQ(sessions_in("env-spool") + sessions_in("arg-spool"), 0u);
    }
  }
}

}  // namespace
