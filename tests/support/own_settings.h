// Tests never read the host's files. A host with the package installed has
// a settings file in /etc/morvex-apply (its on_arrival mails the group, its
// max_sessions and idle limit are the board's) and a spool in
// /var/lib/morvex-apply: a program a test starts that falls back on either
// would run the group's command on test applications, or be held to the
// board's limits. Every helper that starts a program (the harness, the
// reader's runs, the hosting servers) passes its environment through here,
// so that a new test gets the test's own settings and spool unasked.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// `environment` with MORVEX_CONFIG and MORVEX_SPOOL added when it has
// neither of its own: a settings file of every default and an empty spool,
// both in a directory of this test process, removed when it ends.
std::vector<std::string> with_own_settings(std::vector<std::string> environment);

// That settings file and that spool.
const std::filesystem::path& own_settings_file();
const std::filesystem::path& own_spool();
