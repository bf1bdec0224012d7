'use strict';
// Tests never read the host's files: a door a test starts that fell back on
// /etc/morvex-apply would run the board's on_arrival on test applications
// and take its limits. Every door the hosting tests start gets this
// settings file of every default, unless the test gives one of its own; it
// is made once for the test's process and removed when the process ends.
// (tests/support/own_settings.h does the same for the C++ tests.)
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

let file = null;

function own_settings_file() {
  if (file) return file;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'morvex-own-'));
  fs.chmodSync(dir, 0o755);
  file = path.join(dir, 'morvex-apply.conf');
  // Every default but one: a test's callers all come from 127.0.0.1, and
  // the cap per address has a test of its own.
  fs.writeFileSync(file, "# A test's own settings: the defaults, nothing of the host's.\nmax_sessions_per_address = 0\n");
  process.once('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  return file;
}

module.exports = { own_settings_file };
