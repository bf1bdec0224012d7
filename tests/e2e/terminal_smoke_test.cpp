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

}  // namespace
