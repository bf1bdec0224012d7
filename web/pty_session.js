'use strict';
// One browser's session: the door wrapper on a pseudo-terminal of its own,
// fixed at 80x25 whatever the browser's window, its output sent to the
// browser as it comes and the browser's keys written to it and nowhere else.
const pty = require('node-pty');

const COLUMNS = 80, ROWS = 25;
// Frames the browser has not yet taken, above which the program's output is
// held back: a stalled browser then stalls its own program, not the server.
const HIGH_WATER = 1 << 20;
// A door that outlives its hang-up this long is stuck; it goes.
const HANG_UP_GRACE_MS = 10000;

// The wrapper's whole environment: nothing of the server's own reaches it
// but the command path. xterm.js is a UTF-8 terminal that speaks xterm.
// TERM names plain xterm, not xterm-256color: the program then draws in the
// sixteen ANSI colours, which the page's theme makes the exact VGA ones,
// where from a 256-colour terminal it would take the nearest entries of the
// fixed colour cube instead.
const TERM = 'xterm';
function door_environment(config) {
  const env = { PATH: config.path, TERM, LANG: 'C.UTF-8' };
  if (config.spool) env.MORVEX_SPOOL = config.spool;
  // The wrapper's own cap on sessions at once, which every recipe shares.
  if (config.doorMaxSessions) env.MORVEX_MAX_SESSIONS = config.doorMaxSessions;
  return env;
}

// Runs a session on the open WebSocket `socket`; `ended(status, counts)`
// is called once the door has exited, with its exit status and the bytes
// that went each way.
function run_session(socket, config, ended) {
  const counts = { toBrowser: 0, fromBrowser: 0 };
  const door = pty.spawn(config.door, [], {
    name: TERM,
    cols: COLUMNS,
    rows: ROWS,
    cwd: '/',
    env: door_environment(config),
    encoding: null,  // bytes both ways: the browser decodes UTF-8 itself
  });
  let exited = false;
  let paused = false;

  door.onData((bytes) => {
    counts.toBrowser += bytes.length;
    if (socket.readyState !== socket.OPEN) return;
    socket.send(bytes, { binary: true }, () => {
      if (paused && socket.bufferedAmount < HIGH_WATER / 2) {
        paused = false;
        door.resume();
      }
    });
    if (!paused && socket.bufferedAmount >= HIGH_WATER) {
      paused = true;
      door.pause();
    }
  });

  socket.on('message', (data) => {
    // Text frames and binary ones alike arrive as one Buffer each.
    if (exited || !Buffer.isBuffer(data)) return;
    counts.fromBrowser += data.length;
    door.write(data);
  });

  // A closed tab, a lost link or a server going down is a hang-up, as a
  // modem's carrier dropping was: the program keeps every answer given.
  socket.on('close', () => {
    if (exited) return;
    door.kill('SIGHUP');
    setTimeout(() => {
      if (!exited) door.kill('SIGKILL');
    }, HANG_UP_GRACE_MS).unref();
  });

  door.onExit(({ exitCode, signal }) => {
    exited = true;
    ended(signal ? 128 + signal : exitCode, counts);
    if (socket.readyState === socket.OPEN) socket.close(1000, 'session ended');
  });

  return door.pid;
}

module.exports = { run_session, COLUMNS, ROWS };
