// The real program on a real pseudo-terminal: it starts, it ends, and the
// terminal is as it was before.
#include <gtest/gtest.h>

#include <signal.h>

#include "tests/support/pty_harness.h"

namespace {

TEST(TerminalSmoke, TheProgramGivesTheTerminalBackAsItFoundIt) {
  PtyHarness run;
  run.wait_for_output();
  run.send_signal(SIGTERM);
  std::optional<ExitStatus> status = run.wait_for_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited()) << "died of signal " << status->signal;
  EXPECT_EQ(run.terminal_settings(), run.terminal_settings_before());
}

}  // namespace
