// The real program on a real pseudo-terminal: it starts, it ends, and the
// terminal is as it was before.
#include <gtest/gtest.h>

#include <signal.h>

#include "tests/support/pty_harness.h"

namespace {

// Until it has written its first frame, or ended by itself.
void wait_until_started(PtyHarness& run) {
  run.wait_until([&run](const VtermScreen&) { return !run.output().empty(); });
}

TEST(TerminalSmoke, TheProgramGivesTheTerminalBackAsItFoundIt) {
  PtyHarness run;
  wait_until_started(run);
  run.send_signal(SIGTERM);
  std::optional<ExitStatus> status = run.wait_for_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited()) << "died of signal " << status->signal;
  EXPECT_EQ(run.terminal_settings(), run.terminal_settings_before());
}

TEST(TerminalSmoke, AHangUpEndsTheProgramWithAFailureStatus) {
  PtyHarness run;
  wait_until_started(run);
  if (!run.running()) GTEST_SKIP() << "the program ended by itself before the line could hang up";
  run.hang_up();
  std::optional<ExitStatus> status = run.wait_for_exit(std::chrono::seconds(5));
  ASSERT_TRUE(status.has_value()) << "still running after the hang-up";
  EXPECT_TRUE(status->exited());
  EXPECT_NE(status->code, 0);
}

}  // namespace
